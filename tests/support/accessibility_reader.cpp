/*
 * Switches on the platform's accessibility layer and reads the objects that its updates name,
 * discarding the results because only the act of reading matters. The constructor puts onUpdate in
 * place as Qt's process-wide handler, and the destructor puts the earlier one back. Each update
 * then leads from onUpdate to a walk down the children and up the parents. The counter, the guard
 * and the saved handler are shared by the whole process, so readers must not overlap: a second
 * would overwrite the saved handler.
 */
#include "support/accessibility_reader.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessibleActionInterface>
#include <QAccessibleEvent>
#include <algorithm>

namespace tovik::test {
namespace {

int updates = 0;
bool reading = false;
QAccessible::UpdateHandler earlier = nullptr;

QPlatformAccessibility* platformLayer() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration ? integration->accessibility() : nullptr;
}

// Everything a screen reader asks of one object. The sum keeps the reads from being dropped.
std::size_t readOne(QAccessibleInterface* object) {
  // Validity is checked before anything else is asked, since an interface can outlive the object
  // it describes.
  if (!object || !object->isValid()) return 0;
  std::size_t sum = 0;
  for (const QAccessible::Text kind :
       {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help, QAccessible::Accelerator})
    sum += std::size_t(object->text(kind).size());
  sum += std::size_t(object->role());
  sum += std::size_t(object->state().checked) + std::size_t(object->state().disabled);
  sum += std::size_t(object->rect().width());
  if (QAccessibleActionInterface* actions = object->actionInterface()) {
    for (const QString& action : actions->actionNames()) {
      sum += std::size_t(actions->localizedActionDescription(action).size());
      sum += std::size_t(actions->keyBindingsForAction(action).size());
    }
  }
  if (QAccessibleValueInterface* value = object->valueInterface()) sum += std::size_t(value->currentValue().isValid());
  if (QAccessibleTextInterface* text = object->textInterface()) {
    const int count = text->characterCount();
    sum += std::size_t(text->text(0, std::min(count, 64)).size());
  }
  // A related object (a label and what it labels) is read by its name: each points back.
  for (const auto& [related, relation] : object->relations()) {
    if (related && related->isValid()) sum += std::size_t(related->text(QAccessible::Name).size());
    sum += std::size_t(relation.toInt());
  }
  return sum;
}

// Depth 0 reads the object alone, and depth 2 adds its children and grandchildren. At most 400
// children are visited at each node, which bounds the work on long lists.
std::size_t readDown(QAccessibleInterface* object, int depth) {
  std::size_t sum = readOne(object);
  if (!object || !object->isValid() || depth <= 0) return sum;
  const int count = std::min(object->childCount(), 400);
  for (int i = 0; i < count; ++i) {
    QAccessibleInterface* child = object->child(i);
    if (!child) continue;
    sum += std::size_t(object->indexOfChild(child) == i);
    sum += readDown(child, depth - 1);
  }
  return sum;
}

void onUpdate(QAccessibleEvent* event) {
  ++updates;
  // Reading can itself raise updates. Those are counted but not read, which keeps the handler from
  // recursing.
  if (reading) return;
  reading = true;
  QAccessibleInterface* object = event->accessibleInterface();
  // The bridge tells of a destroyed object by its place under its parent, and reads no more.
  if (event->type() == QAccessible::ObjectDestroyed) {
    if (object && object->isValid()) readOne(object->parent());
  } else {
    AccessibilityReader::read(object, 2);
  }
  reading = false;
}

}  // namespace

AccessibilityReader::AccessibilityReader() {
  updates = 0;
  // Installed before the layer is activated, so updates raised by the activation already reach
  // onUpdate.
  earlier = QAccessible::installUpdateHandler(&onUpdate);
  if (QPlatformAccessibility* layer = platformLayer()) layer->setActive(true);
}

AccessibilityReader::~AccessibilityReader() {
  if (QPlatformAccessibility* layer = platformLayer()) layer->setActive(false);
  QAccessible::installUpdateHandler(earlier);
}

int AccessibilityReader::updatesRead() { return updates; }

void AccessibilityReader::read(QAccessibleInterface* object, int depth) {
  if (!object || !object->isValid()) return;
  // Writes to a volatile must be kept, so the compiler cannot discard the sums built from the
  // reads.
  volatile std::size_t sum = readDown(object, depth);
  // Up to the window, each parent with the place of the child under it.
  QAccessibleInterface* child = object;
  // The cap of 64 steps ends the climb even if the parent links form a loop.
  for (int steps = 0; steps < 64; ++steps) {
    QAccessibleInterface* parent = child->parent();
    if (!parent || !parent->isValid()) break;
    // indexOfChild gives -1 for a child the parent does not know, so adding 1 keeps the converted
    // value from wrapping: -1 adds 0 and place 3 adds 4.
    sum = sum + readOne(parent) + std::size_t(parent->indexOfChild(child) + 1);
    child = parent;
  }
}

bool accessibilityActive() { return QAccessible::isActive(); }

}  // namespace tovik::test
