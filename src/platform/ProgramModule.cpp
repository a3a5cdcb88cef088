#include "platform/ProgramModule.h"

#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The folder of the running program file, with a slash at the end; empty when unknown.
std::string ProgramFolder()
{
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return std::string();
  const std::string path(self, size_t(length));
  return path.substr(0, path.rfind('/') + 1);
}

} // namespace

void *ProgramModuleSymbol(const char *fileName, const char *symbol, QString *error)
{
  std::vector<std::string> paths;
  paths.push_back(ProgramFolder() + fileName);
#ifdef VANTREL_BUILD_MODULE_DIR
  // Test programs run from their own folders of the build tree, away from the modules.
  paths.push_back(std::string(VANTREL_BUILD_MODULE_DIR) + '/' + fileName);
#endif
  QString firstFailure;
  for (const std::string &path : paths) {
    // A module already loaded is found again, not loaded twice.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *address = handle != nullptr ? dlsym(handle, symbol) : nullptr;
    if (address != nullptr)
      return address;
    if (firstFailure.isEmpty()) {
      const char *reason = dlerror();
      firstFailure = QString::fromLocal8Bit(path.c_str()) + QStringLiteral(": ")
                     + QString::fromLocal8Bit(reason != nullptr ? reason : "no such symbol");
    }
  }
  if (error != nullptr)
    *error = firstFailure;
  return nullptr;
}
