#pragma once

#include "media/AudioExtractionService.h"
#include "model/TranscriptionService.h"

#include <QFileInfo>
#include <QMap>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>

namespace kvtest {

// A recognizer that answers from a script: `outcome(piece, attempt)` gives the result of the
// call for the piece (0-based, read from the piece's file name) on its attempt (1, 2, ...).
// Answers arrive on the event loop. A call can be held until release() or cancel().
class ScriptedRecognizer : public kv::TranscriptionService
{
public:
    std::function<kv::TranscriptionResult(int piece, int attempt)> outcome;
    std::optional<kv::TranscriptionError> unavailable;
    int holdPiece = -1; // the next call for this piece waits (once)
    bool slowToStop = false; // a held call ignores cancel() and ends only with stopHeld()
    QStringList calls; // "piece/attempt"
    int inFlight = 0;
    int maxInFlight = 0;
    int cancels = 0;

    QFuture<kv::TranscriptionResult> transcribe(const QString &audioPath, const kv::TranscriptionOptions &, QObject *,
                                                ProgressCallback) override
    {
        const auto match = QRegularExpression(QStringLiteral("segment_(\\d+)\\.wav$")).match(audioPath);
        const int piece = match.hasMatch() ? match.captured(1).toInt() : -1;
        const int attempt = ++m_attempts[piece];
        calls << QStringLiteral("%1/%2").arg(piece).arg(attempt);
        m_fileExisted = m_fileExisted && QFileInfo::exists(audioPath);
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        auto promise = std::make_shared<QPromise<kv::TranscriptionResult>>();
        promise->start();
        kv::TranscriptionResult result = outcome ? outcome(piece, attempt) : kv::TranscriptionOutput{};
        if (piece == holdPiece) {
            holdPiece = -1;
            m_held = promise;
            m_heldResult = result;
        } else {
            QTimer::singleShot(0, [this, promise, result] { deliver(promise, result); });
        }
        return promise->future();
    }

    void cancel() override
    {
        ++cancels;
        if (m_held && !slowToStop)
            stopHeld();
    }
    // The held call ends as a stopped recognizer's does.
    void stopHeld()
    {
        if (m_held)
            deliver(std::exchange(m_held, nullptr), kv::TranscriptionError::cancelledByUser());
    }

    std::optional<kv::TranscriptionError> unavailableReason() const override { return unavailable; }

    bool holding() const { return m_held != nullptr; }
    void release()
    {
        if (m_held)
            deliver(std::exchange(m_held, nullptr), m_heldResult);
    }
    bool everyPieceFileExisted() const { return m_fileExisted; }

private:
    void deliver(const std::shared_ptr<QPromise<kv::TranscriptionResult>> &promise,
                 const kv::TranscriptionResult &result)
    {
        --inFlight;
        promise->addResult(result);
        promise->finish();
    }

    QMap<int, int> m_attempts;
    std::shared_ptr<QPromise<kv::TranscriptionResult>> m_held;
    kv::TranscriptionResult m_heldResult;
    bool m_fileExisted = true;
};

// An extraction that hands out a prepared WAV file, at once or when released; a held call
// ends as cancelled on cancelExtraction().
class FakeExtraction : public kv::AudioExtractionService
{
public:
    QString wavToGive;
    std::optional<kv::AudioExtractionError> failure; // given instead of the WAV when set
    bool hold = false;
    int calls = 0;

    QFuture<kv::AudioExtractionResult> extractAudio(const QString &, QObject *,
                                                    kv::AudioExtractionProgressHandler) override
    {
        ++calls;
        auto promise = std::make_shared<QPromise<kv::AudioExtractionResult>>();
        promise->start();
        if (hold)
            m_held = promise;
        else
            QTimer::singleShot(0, [promise, wav = wavToGive, failure = failure] {
                finish(promise, failure ? kv::AudioExtractionResult(*failure) : kv::AudioExtractionResult(wav));
            });
        return promise->future();
    }

    QFuture<kv::AudioExtractionResult> convertToWAV(const QString &) override
    {
        return QtFuture::makeReadyFuture(kv::AudioExtractionResult(kv::AudioExtractionError::extractionFailed({})));
    }

    void cancelExtraction() override
    {
        if (m_held)
            finish(std::exchange(m_held, nullptr),
                   kv::AudioExtractionError::of(kv::AudioExtractionError::Kind::cancelledByUser));
    }

    bool holding() const { return m_held != nullptr; }
    void release()
    {
        if (m_held)
            finish(std::exchange(m_held, nullptr), kv::AudioExtractionResult(wavToGive));
    }

private:
    static void finish(const std::shared_ptr<QPromise<kv::AudioExtractionResult>> &promise,
                       kv::AudioExtractionResult result)
    {
        promise->addResult(std::move(result));
        promise->finish();
    }

    std::shared_ptr<QPromise<kv::AudioExtractionResult>> m_held;
};

// `count` segments of 10 s each from the start of a piece, texts "p<piece>s<i>", confidence 0.95.
inline kv::TranscriptionResult pieceSegments(int piece, int count)
{
    kv::TranscriptionOutput output;
    for (int i = 0; i < count; ++i) {
        output.segments.append({QUuid::createUuid(), i * 10.0, i * 10.0 + 10.0,
                                QStringLiteral("p%1s%2").arg(piece).arg(i), 0.95, std::nullopt});
    }
    return output;
}

} // namespace kvtest
