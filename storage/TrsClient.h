#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dvel {

class TrsStorage;

enum TrsClientNotification {
  scnNone,
  scnClear,
  scnLoad,
  scnSectionAdd,
  scnSectionDelete,
  scnSectionModify,
  scnSectionClear,
  scnRootSectionChanged,
  scnKeyAdd,
  scnKeyDelete,
  scnKeyModify,
  scnKeyValueModify,
};
constexpr int kTrsNotificationCount = 12;

// A set of notification kinds.
class TrsNotificationSet {
 public:
  constexpr TrsNotificationSet() = default;
  constexpr TrsNotificationSet(std::initializer_list<TrsClientNotification> kinds) {
    for (auto k : kinds) bits_ |= 1u << k;
  }
  constexpr bool Contains(TrsClientNotification k) const { return (bits_ >> k) & 1u; }
  static constexpr TrsNotificationSet All() {
    TrsNotificationSet s;
    s.bits_ = (1u << kTrsNotificationCount) - 1;
    return s;
  }

 private:
  std::uint32_t bits_ = 0;
};

// Something that wants to hear about changes of a storage's tree. The link is two-way: a client
// leaves its storage's list when destroyed, and a storage being destroyed drops its clients' link.
class TrsStorageClient {
 public:
  TrsStorageClient() = default;
  virtual ~TrsStorageClient();
  TrsStorageClient(const TrsStorageClient&) = delete;
  TrsStorageClient& operator=(const TrsStorageClient&) = delete;

  bool Active() const { return active_; }
  virtual void SetActive(bool value) { active_ = value; }
  TrsStorage* Storage() const { return storage_; }
  // Leaves the old storage's client list and joins the new one's (none for nullptr).
  virtual void SetStorage(TrsStorage* storage);
  TrsNotificationSet Notifications() const { return notifications_; }
  // Takes effect in a storage's list from the next SetStorage.
  void SetNotifications(TrsNotificationSet kinds) { notifications_ = kinds; }

  // Called for each kind in the set while the client is active; `first` is the kind's text
  // parameter (a name or path, empty when the kind has none), `second` is always 0.
  virtual void rsNotification(TrsClientNotification kind, std::u16string_view first,
                              std::intptr_t second);

 private:
  friend class TrsStorage;
  bool active_ = true;
  TrsNotificationSet notifications_ = TrsNotificationSet::All();
  TrsStorage* storage_ = nullptr;
};

// The clients of one storage, with a receiver list per notification kind.
class TrsClientList {
 public:
  void Add(TrsStorageClient* client);  // once; into the receivers of every kind in its set
  void Remove(TrsStorageClient* client);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(clients_.size()); }
  int IndexOf(const TrsStorageClient* client) const;
  TrsStorageClient* GetClient(int index) const;
  bool NotificationExist(TrsClientNotification kind) const {
    return !receivers_[static_cast<std::size_t>(kind)].empty();
  }
  // Calls rsNotification on each active receiver of the kind, in the order they were added,
  // when the list is enabled.
  void DoNotification(TrsClientNotification kind, std::u16string_view first, std::intptr_t second);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  // True when a notification of this kind would reach someone now.
  bool WouldNotify(TrsClientNotification kind) const { return enabled_ && NotificationExist(kind); }

 private:
  std::vector<TrsStorageClient*> clients_;
  std::array<std::vector<TrsStorageClient*>, kTrsNotificationCount> receivers_;
  bool enabled_ = true;
};

// Suspends client notifications for a scope, restoring the former state also on failure.
class SuspendClients {
 public:
  explicit SuspendClients(TrsClientList& list) : list_(list), was_(list.Enabled()) {
    list_.SetEnabled(false);
  }
  ~SuspendClients() { list_.SetEnabled(was_); }
  SuspendClients(const SuspendClients&) = delete;
  SuspendClients& operator=(const SuspendClients&) = delete;

 private:
  TrsClientList& list_;
  bool was_;
};

}  // namespace dvel
