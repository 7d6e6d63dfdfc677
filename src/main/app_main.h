#pragma once

namespace tovik {

// Entry point of the application: the runner passes its command line here.
int runApplication(int argc, char** argv);

}  // namespace tovik
