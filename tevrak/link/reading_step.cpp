#include "tevrak/link/link.h"

namespace tevrak::link {

ReadingOutcome readOnLine(LinkSession& s) {
    switch (s.instrument) {
        case Instrument::qmb5r:
        case Instrument::qmb5: return readBulkBridge(s);
        case Instrument::qmb4:
        case Instrument::qmb4w: return readStaticBridge(s);
        case Instrument::qmf5: return readMiniBridge(s);
    }
    return readMiniBridge(s);
}

}  // namespace tevrak::link
