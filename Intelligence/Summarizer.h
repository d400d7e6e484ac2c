#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

struct AttributedTranscript;  // Core/TranscriptTypes.h
struct MeetingNotes;          // Core/MeetingNotes.h
enum class NoteStyle;         // Core/MeetingNotes.h

// Turns the merged, speaker-attributed transcript of a finished recording
// into meeting notes. Implementations: ClaudeSummarizer, OpenAISummarizer and
// FallbackSummarizer (one, then the other). Callers hold an optional
// summarizer (std::shared_ptr<const Summarizer>); without a provider key there
// is none and no notes are made.
//
// `summarize` may be called from any task. It either returns complete notes
// or throws the implementation's error; it writes nothing but one usage line.
// The arguments are taken by value, so the caller's values may go away while
// the task runs; the summarizer itself must outlive the task.
class Summarizer {
public:
    virtual ~Summarizer() = default;

    virtual QCoro::Task<MeetingNotes> summarize(AttributedTranscript transcript,
                                                std::optional<QString> roughNotes,
                                                NoteStyle style) const = 0;
};

} // namespace ovik
