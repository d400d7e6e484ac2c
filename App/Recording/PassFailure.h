#pragma once

#include "Core/UserFacingError.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace ovik {

// How the last pass over a recording failed, as this run of the program saw
// it: what the pass could not make, why (by what the user can do about it)
// and, for a busy, failing or unreachable service, when the program tries
// again by itself. The recording keeps only the sentence (`storedMessage`, in the
// language of the moment it failed); the rest lives as long as the process,
// in the retry scheduler.
struct PassFailure {
    // What the pass could not make.
    enum class Stage {
        // No transcript at all yet.
        transcript,
        // The high-quality transcript; the live one stays meanwhile.
        finalTranscript,
        // The notes; the transcript was made and kept.
        notes,
    };

    Stage stage = Stage::transcript;
    UserFacingError::Trouble trouble = UserFacingError::Trouble::other;
    // The service the pass talked to when it failed: "OpenAI" or "Anthropic".
    QString service;
    // The error's own description on one line with keys masked, for the
    // trace log and the small details line under the sentence.
    QString detail;
    // A busy, failing or unreachable service: when the next automatic try
    // comes; none once the automatic tries are used up (`stoppedTrying`).
    std::optional<QDateTime> nextTry;
    bool stoppedTrying = false;
    // The program watches the network, so an unreachable service is also
    // tried again when the connection comes back.
    bool networkWatched = false;
    // The sentence the recording keeps as its processing error.
    QString storedMessage;
    // The kept key was not sent at all (it is not a key of its service as
    // it stands): what it is, in the interface language. Told like a
    // refused key: the page offers the key button, nothing is retried by
    // itself until the key changes.
    QString keyNotSent;
    // The notes went to a second service because the one asked first
    // failed, and the second failed too (`service`, `trouble` and
    // `keyNotSent` are the second's): the first service, its trouble and
    // its kept key's line when that was not sent. Empty when one service
    // was asked.
    QString firstService;
    UserFacingError::Trouble firstTrouble = UserFacingError::Trouble::other;
    QString firstKeyNotSent;

    // The failure of a pass that ended with `error` at `stage`.
    static PassFailure of(std::exception_ptr error, Stage stage);

    // One sentence in the interface language: what could not be made, why,
    // what happens next and what the user can do.
    QString message() const;
    // Another try without the user's own fix cannot help: a refused key or
    // used-up credit.
    bool needsTheUser() const;
    // The page offers "Retry now" (everything but a refused key, which a
    // new key in Settings retries).
    bool offersRetry() const;
    // The page offers Settings › API Keys: the sentence names a refused key
    // (or one not sent), of the service asked or of the one asked first.
    bool offersKeys() const;
    // The service of that key ("OpenAI" or "Anthropic"); empty when none.
    QString keyService() const;

    // The service asked instead when this is the failure of the one asked
    // first ("OpenAI" for "Anthropic" and the other way round).
    QString otherService() const;
    // Notes were made all the same, by the other service, after the key of
    // this failure's service was refused or not sent: a quiet line in the
    // interface language that says so, naming the key. Empty for any other
    // trouble (a busy service behind notes that came is nothing to mend).
    QString notesMadeInstead() const;
};

} // namespace ovik
