// The sources a request's data is read through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "recog.h"

namespace recog {

// Gives recognition its bytes from a file, from a payload inside a file or from memory, while the
// base class's own Open and Close only report failure. FileSource loads the start and end of the
// file when opened for reading, and ReadAt uses those buffers before it goes to the disk.
// PayloadSource shifts a file's positions so that the payload starts at 0. Seek sets the position
// and Read moves it on by the bytes it delivered, so a short count is how the end shows.
int32_t RecognitionSource::Open(int32_t) { return kOpenFailed; }
int32_t RecognitionSource::Close() { return kGeneral; }
int32_t RecognitionSource::Kind() const { return 0; }

// Worked out on first use and then kept. Only the last dot counts, and a leading one doesn't:
// "part.prt.1" gives "1", while ".profile" gives an empty string.
const std::string& RecognitionSource::Extension() {
    if (extension_.empty()) {
        size_t dot = name_.rfind('.');
        if (dot != std::string::npos && dot > 0) extension_ = name_.substr(dot + 1);
    }
    return extension_;
}

FileSource::~FileSource() { Close(); }

// A source that is already open is refused, so its descriptor can't be overwritten and lost.
int32_t FileSource::Open(int32_t mode) {
    if (fd_ >= 0) return kOpenFailed;
    int flags;
    switch (mode) {
    case 1: flags = O_RDONLY; break;
    case 2: flags = O_RDWR; break;
    case 3: flags = O_WRONLY; break;
    default: return kBadParameter;
    }
    // Never wait on a pipe or device that has no writer.
    fd_ = ::open(name_.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return kOpenFailed;
    struct stat st{};
    if (fstat(fd_, &st) != 0) {
        Close();
        return kOpenFailed;
    }
    // Pipes and devices get length 0, which makes ReadAt deliver nothing from them.
    length_ = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    position_ = 0;
    // Writable modes go without the buffers, so their reads come from the file and not from a copy
    // made at opening.
    if (mode != 1) return kOk;
    // One read of the start and one of the end serve nearly every test.
    head_.resize(size_t(std::min<int64_t>(length_, kHeadSize)));
    ssize_t got = head_.empty() ? 0 : ::pread(fd_, head_.data(), head_.size(), 0);
    head_.resize(got > 0 ? size_t(got) : 0);
    if (length_ > int64_t(head_.size())) {
        // The tail never overlaps the head. With a head of 100 and a tail size of 50, a file of
        // 120 bytes has its tail at 100, and one of 400 at 350.
        int64_t at = std::max<int64_t>(int64_t(head_.size()), length_ - kTailSize);
        tail_.resize(size_t(length_ - at));
        got = ::pread(fd_, tail_.data(), tail_.size(), at);
        tail_.resize(got > 0 ? size_t(got) : 0);
        // ReadAt derives the tail's offset from its size, so a partly read tail would be served
        // from the wrong place.
        if (int64_t(tail_.size()) != length_ - at) tail_.clear();
    }
    return kOk;
}

// May be called again at no cost; the reset descriptor is what lets Open succeed later.
int32_t FileSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    head_.clear();
    tail_.clear();
    return kOk;
}

int64_t FileSource::SeekAbsolute(int64_t position) {
    // A position before the start is refused rather than raised.
    if (position < 0 || fd_ < 0) return kArchiveIo;
    // A position past the end is accepted; reads from there return 0.
    position_ = position;
    return position_;
}

int64_t FileSource::Seek(int32_t offset, int32_t origin) {
    switch (origin) {
    case kFromStart: return SeekAbsolute(offset);
    case kFromCurrent: return SeekAbsolute(position_ + offset);
    case kFromEnd: return SeekAbsolute(length_ + offset);
    default: return kBadParameter;
    }
}

// Each pass serves one region. With a head of 100 and a tail at 350, 320 bytes from 50 come as 50
// from the head, 250 from the file and 20 from the tail.
int32_t FileSource::ReadAt(int64_t at, uint8_t* out, int32_t count) {
    int32_t done = 0;
    int64_t tailAt = length_ - int64_t(tail_.size());
    while (done < count && at < length_) {
        int32_t want = count - done;
        int32_t n;
        if (at < int64_t(head_.size())) {
            n = int32_t(std::min<int64_t>(want, int64_t(head_.size()) - at));
            memcpy(out + done, head_.data() + at, size_t(n));
        } else if (!tail_.empty() && at >= tailAt) {
            n = int32_t(std::min<int64_t>(want, length_ - at));
            memcpy(out + done, tail_.data() + (at - tailAt), size_t(n));
        } else {
            int64_t stop = tail_.empty() ? length_ : tailAt;
            ++fileReads;
            ssize_t got = ::pread(fd_, out + done, size_t(std::min<int64_t>(want, stop - at)), at);
            // An error or an early end stops the loop, and the bytes already copied still count.
            if (got <= 0) break;
            n = int32_t(got);
        }
        done += n;
        at += n;
    }
    return done;
}

int32_t FileSource::Read(void* buffer, int32_t count) {
    if (fd_ < 0 || !buffer || count <= 0) return 0;
    int32_t n = ReadAt(position_, static_cast<uint8_t*>(buffer), count);
    position_ += n;
    return n;
}

// Only a seek from the start needs the shift on the way in; every good result is shifted back.
// With a payload at 128, offset 0 moves the file to 128 and returns 0.
int64_t PayloadSource::Seek(int32_t offset, int32_t origin) {
    int64_t at = origin == kFromStart ? file_.SeekAbsolute(int64_t(offset) + payload_) : file_.Seek(offset, origin);
    return at < 0 ? at : at - int64_t(payload_);
}

int64_t MemorySource::Seek(int32_t offset, int32_t origin) {
    if (!data_) return 0;
    int64_t to;
    switch (origin) {
    case kFromStart: to = offset; break;
    case kFromCurrent: to = int64_t(position_) + offset; break;
    case kFromEnd:
        // The end itself is reachable only this way.
        if (!(offset > -int64_t(size_) && offset <= 0)) return kArchiveIo;
        // For 10 bytes, offset 0 gives position 10 and -9 gives 1, while -10 is refused.
        position_ = size_ + offset;
        return position_;
    default: return kArchiveIo;
    }
    if (to < 0 || to >= size_) return kArchiveIo;
    position_ = int32_t(to);
    return position_;
}

// Having no data is an error, but a bad buffer, a count below 1 or the end of the data just gives
// 0.
int32_t MemorySource::Read(void* buffer, int32_t count) {
    if (!data_) return kInvalidOperation;
    if (!buffer || count <= 0 || position_ >= size_) return 0;
    int32_t n = std::min(count, size_ - position_);
    memcpy(buffer, data_ + position_, size_t(n));
    position_ += n;
    return n;
}

} // namespace recog
