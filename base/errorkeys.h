// The messages that readers, writers and the commands around them give the
// player, by their keys in the language file's "Errors" section. Each key's
// text takes a fixed number of "%s" arguments. Messages are built through
// the constants below, so the compiler counts the arguments; the language
// test holds data/language/english.lng to this list.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "base/message.h"

// The section name that every message built here is keyed under, so all key lookups happen in the
// language file's "Errors" section.
inline constexpr const char* ERRORS_SECTION = "Errors";

// A key of the "Errors" section whose text takes N arguments.
template <std::size_t N> struct TErrorKey {
    // The text "MS_" plus the name. The argument count lives only in the template parameter N. Two
    // keys with different counts are therefore different types, and ErrorMessage, ErrorMessageWith
    // and Fail can compare a call's arguments with N at compile time.
    const char* key;
};

// Name (the key without its "MS_"), number of arguments; in the order of
// the language file.
#define VELOR_ERROR_KEYS(X)                                                                        \
    X(CantOpenFile, 2)                                                                             \
    X(CantReadFile, 2)                                                                             \
    X(NotRegularFile, 1)                                                                           \
    X(FileTooLarge, 2)                                                                             \
    X(FileShrank, 1)                                                                               \
    X(FileNoMemory, 1)                                                                             \
    X(CantWriteFile, 2)                                                                            \
    X(InFile, 2)                                                                                   \
    X(NoSuchFile, 1)                                                                               \
    X(FileNotOpened, 1)                                                                            \
    X(FileNotRead, 1)                                                                              \
    X(FileUnreadable, 0)                                                                           \
    X(FileUnwritable, 0)                                                                           \
    X(FileChangedWriting, 1)                                                                       \
    X(ScratchUnwritable, 1)                                                                        \
    X(NoScratchFile, 0)                                                                            \
    X(NotAPicture, 0)                                                                              \
    X(NoPicture, 0)                                                                                \
    X(PictureNoMemory, 2)                                                                          \
    X(NoMemoryForPicture, 0)                                                                       \
    X(PictureNotJfif, 0)                                                                           \
    X(PictureTooSmall, 4)                                                                          \
    X(PictureTooLarge, 4)                                                                          \
    X(PictureNotBmp, 0)                                                                            \
    X(PictureTooLargeForBmp, 0)                                                                    \
    X(EncoderNoJfif, 0)                                                                            \
    X(EncodedTooLarge, 0)                                                                          \
    X(ThumbNoMemory, 0)                                                                            \
    X(KnobProfileSize, 3)                                                                          \
    X(NotBmp, 0)                                                                                   \
    X(BmpNoHeader, 0)                                                                              \
    X(BmpHeaderSize, 1)                                                                            \
    X(BmpShortHeader, 0)                                                                           \
    X(BmpPlanes, 1)                                                                                \
    X(BmpRle, 0)                                                                                   \
    X(BmpEmbedded, 0)                                                                              \
    X(BmpCompression, 1)                                                                           \
    X(BmpBitCount, 1)                                                                              \
    X(BmpBitFieldsDepth, 0)                                                                        \
    X(BmpNoAlphaMask, 0)                                                                           \
    X(BmpShortMasks, 0)                                                                            \
    X(BmpMasks, 0)                                                                                 \
    X(BmpAlphaMask, 0)                                                                             \
    X(BmpSize, 2)                                                                                  \
    X(BmpTooLarge, 2)                                                                              \
    X(BmpPixelOffset, 1)                                                                           \
    X(BmpPaletteSize, 1)                                                                           \
    X(BmpNoPalette, 0)                                                                             \
    X(BmpShortPalette, 0)                                                                          \
    X(BmpShortPixels, 2)                                                                           \
    X(BmpShortRow, 0)                                                                              \
    X(BmpCantWrite, 1)                                                                             \
    X(NotJpeg, 0)                                                                                  \
    X(JpegInvalid, 1)                                                                              \
    X(JpegCutShort, 0)                                                                             \
    X(JpegTooManyScans, 1)                                                                         \
    X(JpegOutputFormat, 0)                                                                         \
    X(JpegCmyk, 0)                                                                                 \
    X(JpegColourSpace, 0)                                                                          \
    X(JpegTooLarge, 2)                                                                             \
    X(JpegEncodeEmpty, 0)                                                                          \
    X(JpegEncodeNoMemory, 0)                                                                       \
    X(JpegEncodeFailed, 1)                                                                         \
    X(NotPng, 0)                                                                                   \
    X(PngStart, 0)                                                                                 \
    X(PngInvalid, 1)                                                                               \
    X(PngCutShort, 0)                                                                              \
    X(PngTooLarge, 2)                                                                              \
    X(PngTooShort, 2)                                                                              \
    X(PngPixelFormat, 0)                                                                           \
    X(PngNoPicture, 1)                                                                             \
    X(NotWebp, 0)                                                                                  \
    X(WebpInvalid, 0)                                                                              \
    X(WebpCutShort, 0)                                                                             \
    X(WebpUnsupported, 0)                                                                          \
    X(WebpAnimated, 0)                                                                             \
    X(WebpTooLarge, 2)                                                                             \
    X(NotJigsaw, 0)                                                                                \
    X(NotJigsawName, 1)                                                                            \
    X(JigsawFileTooLarge, 1)                                                                       \
    X(BlockLengthCut, 0)                                                                           \
    X(BlockCut, 0)                                                                                 \
    X(BlockNegative, 0)                                                                            \
    X(BlockPastEnd, 0)                                                                             \
    X(BlockTooLarge, 1)                                                                            \
    X(JigCodeDamaged, 0)                                                                           \
    X(JigSizeInvalid, 2)                                                                           \
    X(ThumbNotPicture, 0)                                                                          \
    X(JigPictureNotJfif, 0)                                                                        \
    X(JigPictureKind, 0)                                                                           \
    X(JigPictureDamaged, 0)                                                                        \
    X(JigPictureSize, 4)                                                                           \
    X(JigChanged, 0)                                                                               \
    X(JigNoSide, 1)                                                                                \
    X(CodeTooLong, 1)                                                                              \
    X(JigsawWouldBeTooLarge, 0)                                                                    \
    X(JigsawPictureTooSmall, 4)                                                                    \
    X(JigsawNameEmpty, 0)                                                                          \
    X(JigsawNameUnsafe, 1)                                                                         \
    X(JigsawNameTooLong, 1)                                                                        \
    X(NotSavedGame, 0)                                                                             \
    X(SavedGameFileTooLarge, 1)                                                                    \
    X(SaveCutShort, 0)                                                                             \
    X(SaveUnreadable, 0)                                                                           \
    X(SaveNameLength, 1)                                                                           \
    X(SaveNameNoEnd, 0)                                                                            \
    X(SaveName, 0)                                                                                 \
    X(SaveSeeds, 0)                                                                                \
    X(SavePictureSize, 2)                                                                          \
    X(SaveChoices, 0)                                                                              \
    X(SaveGrid, 0)                                                                                 \
    X(SavePieceCount, 1)                                                                           \
    X(SavePieceSizes, 0)                                                                           \
    X(SaveArea, 0)                                                                                 \
    X(SaveStateOutside, 0)                                                                         \
    X(SaveStateInBlock, 0)                                                                         \
    X(SaveStateCut, 0)                                                                             \
    X(SaveBackground, 0)                                                                           \
    X(SaveScheme, 0)                                                                               \
    X(SavePieceWindow, 2)                                                                          \
    X(SavePieceRotation, 2)                                                                        \
    X(SavePiecePosition, 1)                                                                        \
    X(SavePieceRect, 1)                                                                            \
    X(SavePieceNeighbour, 2)                                                                       \
    X(SavePieceRegion, 1)                                                                          \
    X(SavePocket, 0)                                                                               \
    X(SavePocketRect, 0)                                                                           \
    X(SavePocketScroll, 0)                                                                         \
    X(SaveWeighted, 0)                                                                             \
    X(SaveThumbDamaged, 1)                                                                         \
    X(SavePictureDamaged, 1)                                                                       \
    X(SaveMaskDamaged, 1)                                                                          \
    X(SaveThumbNoMemory, 0)                                                                        \
    X(SavePictureNoMemory, 0)                                                                      \
    X(SaveMaskNoMemory, 0)                                                                         \
    X(SaveThumbTooLarge, 0)                                                                        \
    X(SavePictureWrongSize, 0)                                                                     \
    X(SaveMaskSmall, 0)                                                                            \
    X(TurnedPicturesNoMemory, 0)                                                                   \
    X(TurnedMapsNoMemory, 0)                                                                       \
    X(NoGameToSave, 0)                                                                             \
    X(SaveNoFileName, 0)                                                                           \
    X(CantSaveGame, 2)                                                                             \
    X(SaveNoMemory, 0)                                                                             \
    X(SaveTooLarge, 0)                                                                             \
    X(TooLargeAtOriginalSize, 0)                                                                   \
    X(NoReportName, 0)                                                                             \
    X(CantWriteReport, 2)                                                                          \
    X(CantOpenReport, 1)                                                                           \
    X(SolvedImageNoMemory, 0)                                                                      \
    X(DnHttpStatus, 2)                                                                             \
    X(DnBadAddress, 1)                                                                             \
    X(DnNoConnection, 2)                                                                           \
    X(DnConnectTimeout, 1)                                                                         \
    X(DnStalled, 1)                                                                                \
    X(DnCutShort, 1)                                                                               \
    X(DnCertificate, 2)                                                                            \
    X(DnCertificateHost, 1)                                                                        \
    X(DnSecureFailed, 2)                                                                           \
    X(DnTooLarge, 2)                                                                               \
    X(DnFailed, 2)                                                                                 \
    X(DnErrorPage, 1)                                                                              \
    X(DnBadHost, 1)                                                                                \
    X(DnBadSiteDir, 1)                                                                             \
    X(DnBadFileName, 1)                                                                            \
    X(ArchiveNotArchive, 0)                                                                        \
    X(ArchiveDamaged, 1)                                                                           \
    X(ArchiveEntryDamaged, 2)                                                                      \
    X(ArchiveEntrySizeWrong, 1)                                                                    \
    X(ArchiveEncrypted, 1)                                                                         \
    X(ArchiveUnsafeName, 1)                                                                        \
    X(ArchiveSpecialEntry, 1)                                                                      \
    X(ArchiveEntryTooLarge, 2)                                                                     \
    X(ArchiveTooLarge, 1)                                                                          \
    X(ArchiveTooManyEntries, 1)                                                                    \
    X(ArchiveNoMemory, 0)                                                                          \
    X(ArchiveNoJigsaw, 0)                                                                          \
    X(DnNoDescription, 1)                                                                          \
    X(DnTryOtherSource, 2)                                                                         \
    X(DnNotInstalled, 1)                                                                           \
    X(RecordsSetAside, 2)                                                                          \
    X(RecordsNotSetAside, 2)                                                                       \
    X(RecordsNotRead, 1)

// Each X(Name, n) entry becomes an inline constexpr TErrorKey<n> named MS_Name, whose key is "MS_"
// joined to the stringized name. For example, X(CantWriteReport, 2) yields MS_CantWriteReport of
// type TErrorKey<2> with key "MS_CantWriteReport". Being inline, the constants can live in this
// header and be included in many files without duplicate definitions.
#define VELOR_ERROR_CONSTANT(name, n) inline constexpr TErrorKey<n> MS_##name{"MS_" #name};
// Expands the list once into constants. The helper macro is undefined right after so its name does
// not leak into including files; ERROR_KEYS below expands the same list again.
VELOR_ERROR_KEYS(VELOR_ERROR_CONSTANT)
#undef VELOR_ERROR_CONSTANT

struct TErrorKeyInfo {
    // The same "MS_" key text as the matching constant, from the same list entry, so the constants
    // and this table cannot drift apart.
    const char* key;
    // The argument count, for code that checks key texts at run time rather than through the type.
    std::size_t args;
};
// Every key above with its number of arguments.
inline constexpr TErrorKeyInfo ERROR_KEYS[] = {
#define VELOR_ERROR_INFO(name, n) {"MS_" #name, n},
    VELOR_ERROR_KEYS(VELOR_ERROR_INFO)
#undef VELOR_ERROR_INFO
};

// Arguments are texts; numbers are written out in full.
inline std::string MessageArg(std::string s)
{
    // A std::string argument is returned as it is; taking it by value lets a temporary be moved
    // in.
    return s;
}
// String literals and other char pointers are turned into a std::string here.
inline std::string MessageArg(const char* s)
{
    return s;
}
// Any integral type is printed with std::to_string. This includes bool and char, which come out as
// numbers: true as "1" and 'A' as "65". Text must be passed as a string or char pointer.
template <typename T>
requires std::is_integral_v<T> std::string MessageArg(T v)
{
    // Plain decimal with a leading minus for negatives and no digit grouping; -12 gives "-12".
    return std::to_string(v);
}

// The error box of key k with its arguments.
template <std::size_t N, typename... A> TMessage ErrorMessage(TErrorKey<N> k, A&&... args)
{
    // A call with the wrong number of arguments fails to compile. For example, passing
    // MS_CantWriteReport only a path, one argument where N is 2, is rejected here.
    static_assert(sizeof...(A) == N, "the key's text takes another number of arguments");
    // Each argument is converted by MessageArg in the order given and passed with the section, the
    // key and the flags. The flags are an OK button and the error icon.
    return TMessage::Keyed(ERRORS_SECTION, k.key, {MessageArg(std::forward<A>(args))...},
                           MSG_OK | MSG_ICONERROR);
}

// The same with a message of its own for the key's last "%s": the reason a
// codec gave for a picture inside a saved game, say.
template <std::size_t N, typename... A>
TMessage ErrorMessageWith(TErrorKey<N> k, TMessage detail, A&&... args)
{
    // One argument fewer than N, because detail fills the key's last "%s". A key taking two
    // arguments gets one plain argument plus the detail message.
    static_assert(sizeof...(A) + 1 == N, "the key's text takes another number of arguments");
    // Built exactly as in ErrorMessage, with the same section and flags, from the arguments before
    // the detail.
    TMessage m = TMessage::Keyed(ERRORS_SECTION, k.key, {MessageArg(std::forward<A>(args))...},
                                 MSG_OK | MSG_ICONERROR);
    // The detail is appended to m.details as a whole message, not converted to text here, so it
    // keeps its own key and arguments.
    m.details.push_back(std::move(detail));
    return m;
}

// Fail (base/message.h) with the message of key k.
template <std::size_t N, typename... A> bool Fail(TMessage* out, TErrorKey<N> k, A&&... args)
{
    // With a null out nothing is built; the caller still gets false and can use Fail just to end a
    // step.
    if (out)
        *out = ErrorMessage(k, std::forward<A>(args)...);
    // Always false, so a caller can write "return Fail(&error, MS_NoReportName);" in a function
    // returning bool, as WriteReport does.
    return false;
}
