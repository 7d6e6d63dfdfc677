// Stands in for a long-running core: waits until it is ended (at most a minute).
#include <windows.h>

int main() {
  Sleep(60000);
  return 0;
}
