#pragma once

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process may grow beyond bytes, as on a full disk.
class TFileSizeLimit
{
public:
  explicit TFileSizeLimit(qint64 bytes)
  {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the test
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};
