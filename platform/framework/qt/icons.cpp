/*
 * Loads icon resources as cached handles and converts them for Qt. A group resource lists its
 * images, each is decoded as a DIB or PNG, and for each pixel size the deepest one is kept.
 * LoadIconResource builds each id once under a lock. ToQIcon and IconPixmap read the stored
 * images, and IconPixmap chooses one size for a label.
 */
#include "platform/framework/qt/icons.h"

#include "platform/framework/portable/trace.h"
#include "platform/framework/icon_image.h"

#include <map>
#include <memory>
#include <mutex>
#include <span>

namespace afx::qt {
namespace {

// Returns an empty span when the resource cannot be found, loaded or locked.
std::span<const std::uint8_t> ResourceBytes(unsigned id, WORD type)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    if (!data)
        return {};
    return {static_cast<const std::uint8_t*>(data), size};
}

// Copies the decoded pixels row by row; argb holds width*height values in row-major order, so a
// 16x16 icon fills indices 0 to 255.
QImage ToQImage(const IconBitmap& bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x)
            line[x] = bitmap.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                                  static_cast<std::size_t>(x)];
    }
    return image;
}

std::unique_ptr<HICON__> BuildIcon(unsigned id)
{
    std::vector<IconGroupEntry> entries;
    if (ParseIconGroup(ResourceBytes(id, RT_GROUP_ICON_ID), entries) != IconStatus::Ok || entries.empty())
        return nullptr;
    // Per size, the deepest image the group has.
    std::map<std::pair<int, int>, std::pair<int, QImage>> best;
    for (const IconGroupEntry& entry : entries) {
        const auto bytes = ResourceBytes(entry.id, RT_ICON_ID);
        IconBitmap bitmap;
        QImage image;
        int depth = entry.bitCount;
        switch (DecodeIconImage(bytes, bitmap)) {
        case IconStatus::Ok:
            image = ToQImage(bitmap);
            depth = bitmap.bitCount;
            break;
        // A PNG image has no decoded depth, so the group entry's bitCount is used for it.
        case IconStatus::Png:
            image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
            break;
        default:
            AFX_TRACE("icon %u: image %u is unreadable\n", id, entry.id);
            continue;
        }
        if (image.isNull())
            continue;
        auto& slot = best[{image.width(), image.height()}];
        // When depths are equal, the first image seen is kept.
        if (slot.second.isNull() || depth > slot.first)
            slot = {depth, image};
    }
    if (best.empty())
        return nullptr;
    // The map orders sizes by width then height, so images are stored smallest first, which
    // IconPixmap relies on for its fallback.
    auto icon = std::make_unique<HICON__>();
    for (auto& [size, image] : best)
        icon->images.push_back(image.second);
    return icon;
}

} // namespace

HICON LoadIconResource(unsigned id)
{
    static std::mutex mutex;
    // Failed builds are cached as null too, so a missing icon is looked up only once; returned
    // handles stay owned by the cache.
    static std::map<unsigned, std::unique_ptr<HICON__>> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(id);
    if (found == cache.end())
        found = cache.emplace(id, BuildIcon(id)).first;
    return found->second.get();
}

QIcon ToQIcon(HICON icon)
{
    QIcon result;
    if (!icon)
        return result;
    for (const QImage& image : icon->images)
        result.addPixmap(QPixmap::fromImage(image));
    return result;
}

// Example: with 16, 32 and 48 pixel images, side 24 picks 32 and scales it down; side 64 finds
// none that wide and scales up the last, widest one.
QPixmap IconPixmap(HICON icon, int side)
{
    if (!icon || icon->images.empty())
        return {};
    // The image of that size, else the nearest larger one scaled down.
    const QImage* chosen = nullptr;
    for (const QImage& image : icon->images) {
        if (image.width() >= side && (!chosen || image.width() < chosen->width()))
            chosen = &image;
    }
    if (!chosen)
        chosen = &icon->images.back();
    if (chosen->width() == side && chosen->height() == side)
        return QPixmap::fromImage(*chosen);
    return QPixmap::fromImage(chosen->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace afx::qt
