#pragma once

#include "app/PasswordStoreBackend.h"

#include <QHash>
#include <QTimer>

#include <vector>

// A keyring held in memory that answers from the event loop like the real one, refuses like
// a missing one, or never answers like a locked one waiting for its prompt.
class PasswordFakeKeyring : public PasswordStoreBackend
{
public:
  enum class Mode { Answers, Refuses, Silent };

  struct State {
    Mode mode = Mode::Answers;
    QHash<QString, QByteArray> entries;
    int calls = 0;
    std::vector<Callback> unanswered; // kept by Silent, to answer late on purpose
  };

  explicit PasswordFakeKeyring(std::shared_ptr<State> state) : m_state(std::move(state)) {}

  void read(const QString &key, Callback done) override
  {
    answer(std::move(done), [state = m_state, key](Callback &callback) {
      if (state->entries.contains(key))
        callback(Outcome::Done, state->entries.value(key));
      else
        callback(Outcome::NotFound, QByteArray());
    });
  }

  void write(const QString &key, const QByteArray &secret, Callback done) override
  {
    answer(std::move(done), [state = m_state, key, secret](Callback &callback) {
      state->entries.insert(key, secret);
      callback(Outcome::Done, QByteArray());
    });
  }

  void remove(const QString &key, Callback done) override
  {
    answer(std::move(done), [state = m_state, key](Callback &callback) {
      callback(state->entries.remove(key) ? Outcome::Done : Outcome::NotFound, QByteArray());
    });
  }

private:
  template <typename Action> void answer(Callback done, Action action)
  {
    ++m_state->calls;
    switch (m_state->mode) {
    case Mode::Answers:
      QTimer::singleShot(0, [done = std::move(done), action]() mutable { action(done); });
      break;
    case Mode::Refuses:
      QTimer::singleShot(0, [done = std::move(done)] { done(Outcome::Unavailable, {}); });
      break;
    case Mode::Silent:
      m_state->unanswered.push_back(std::move(done));
      break;
    }
  }

  std::shared_ptr<State> m_state;
};
