/*
 * Maps resource ids to picture paths and loads each requested picture, counting every request.
 */
#include "ResourceFork.h"

#include <utility>

ResourceFork::ResourceFork(Table table) : table_(std::move(table)) {}

QImage ResourceFork::GetPicture(std::int32_t id)
{
    ++reads_;
    const auto found = table_.find(id);
    return found == table_.end() ? QImage() : QImage(found->second);
}
