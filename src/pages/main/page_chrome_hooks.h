#pragma once

// Connects the page chrome of the kit to the router: where the settings shortcut shows and
// what it opens, and where the restore buttons lead.

namespace tovik {

void installPageChromeHooks();

}  // namespace tovik
