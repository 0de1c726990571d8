#pragma once
// The hand-over of decoded pictures to whoever shows them. The decoder publishes every
// picture; the slot keeps only the newest, and a picture replaced before anyone took it
// counts as dropped. The page paints from what it takes, on its own thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace solvikar {

struct LivePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;    // width x height x 3, rows top-down, blue first
    int64_t frameNumber = -1;    // count of pictures the decoder produced, when known
    uint64_t lastPacketUs = 0;   // steady clock: the frame's last packet arrived
    uint64_t readyUs = 0;        // steady clock: the picture was ready
    bool Empty() const { return width <= 0 || height <= 0 || bgr.empty(); }
};

class PictureSlot {
public:
    struct Stats {
        uint64_t published = 0;
        uint64_t taken = 0;
        uint64_t dropped = 0;   // replaced before being taken
    };

    // Publishes a picture; the caller's object gets an old buffer back to fill next time.
    void Publish(LivePicture& picture);
    // The newest picture not yet taken, swapped into `out` (whose old buffer the slot keeps
    // for reuse). False when there is none.
    bool Take(LivePicture& out);
    bool HasPicture() const;
    Stats GetStats() const;
    // Forgets the picture and the figures (a new session).
    void Clear();

    // Called after each Publish on the publishing thread, outside the slot's lock: the page
    // posts a repaint, a headless runner wakes its reader.
    void SetListener(std::function<void()> listener);

private:
    mutable std::mutex mutex_;
    LivePicture newest_;
    bool full_ = false;
    Stats stats_;
    std::function<void()> listener_;
};

}  // namespace solvikar
