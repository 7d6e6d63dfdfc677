#pragma once

// Connects the page chrome of the kit to the router: where the settings shortcut shows and
// what it opens, where the restore buttons lead, and how a page pushes a route and leaves.

namespace tovik {

void installPageChromeHooks();

}  // namespace tovik
