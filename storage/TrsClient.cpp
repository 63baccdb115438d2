/*
 * Keeps the two-way link between a storage and its clients and delivers notifications to them. A
 * client joins through SetStorage, and Add files it in the full list and in the receiver list of
 * each kind in its notification set, read only at that moment. Removal takes it out of every list,
 * and DoNotification walks the receivers of one kind.
 */
#include "storage/TrsClient.h"

#include <algorithm>

#include "storage/TrsStorage.h"

namespace dvel {

TrsStorageClient::~TrsStorageClient() {
  // Without this the storage's lists would keep a pointer to the destroyed client.
  if (storage_ != nullptr) storage_->Clients().Remove(this);
}

void TrsStorageClient::SetStorage(TrsStorage* storage) {
  // Setting the same storage again returns here, so the client keeps its place in the call order.
  if (storage == storage_) return;
  if (storage_ != nullptr) storage_->Clients().Remove(this);
  storage_ = storage;
  if (storage != nullptr) storage->Clients().Add(this);
}

void TrsStorageClient::rsNotification(TrsClientNotification, std::u16string_view, std::intptr_t) {}

void TrsClientList::Add(TrsStorageClient* client) {
  // Null and duplicate adds are ignored, so a client hears each notification at most once.
  if (client == nullptr || IndexOf(client) >= 0) return;
  clients_.push_back(client);
  const TrsNotificationSet kinds = client->Notifications();
  for (int k = 0; k < kTrsNotificationCount; ++k)
    if (kinds.Contains(static_cast<TrsClientNotification>(k)))
      receivers_[static_cast<std::size_t>(k)].push_back(client);
}

void TrsClientList::Remove(TrsStorageClient* client) {
  const int index = IndexOf(client);
  if (index >= 0) Delete(index);
}

void TrsClientList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TrsStorageClient* client = clients_[static_cast<std::size_t>(index)];
  clients_.erase(clients_.begin() + index);
  // Erased from every receiver list, since its set may have changed after Add.
  for (auto& list : receivers_) std::erase(list, client);
}

void TrsClientList::Clear() {
  clients_.clear();
  for (auto& list : receivers_) list.clear();
}

int TrsClientList::IndexOf(const TrsStorageClient* client) const {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  return it == clients_.end() ? -1 : static_cast<int>(it - clients_.begin());
}

TrsStorageClient* TrsClientList::GetClient(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return clients_[static_cast<std::size_t>(index)];
}

void TrsClientList::DoNotification(TrsClientNotification kind, std::u16string_view first,
                                   std::intptr_t second) {
  if (!enabled_) return;
  // A copy: a receiver may leave the list while being told.
  const std::vector<TrsStorageClient*> receivers = receivers_[static_cast<std::size_t>(kind)];
  for (TrsStorageClient* client : receivers)
    if (IndexOf(client) >= 0 && client->Active()) client->rsNotification(kind, first, second);
}

}  // namespace dvel
