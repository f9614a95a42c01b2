// The part of the note service's EDAM interface that the Evernote sharer speaks: four calls and the structures,
// fields and exceptions they carry. Field ids and types are the service's published ones (the wire knows nothing
// else), so a field left out here is skipped when the service sends it.

namespace cpp lumentra.edam
namespace py edam

typedef i64 Timestamp

enum EDAMErrorCode {
  UNKNOWN = 1,
  BAD_DATA_FORMAT = 2,
  PERMISSION_DENIED = 3,
  INTERNAL_ERROR = 4,
  DATA_REQUIRED = 5,
  LIMIT_REACHED = 6,
  QUOTA_REACHED = 7,
  INVALID_AUTH = 8,
  AUTH_EXPIRED = 9,
  DATA_CONFLICT = 10
}

// The codes travel as the i32 they are on the wire: a code this list does not name (the service has more) must stay
// a number, not become an enumeration value that names nothing.
exception EDAMUserException {
  1: required i32 errorCode,
  2: optional string parameter
}

exception EDAMSystemException {
  1: required i32 errorCode,
  2: optional string message
}

exception EDAMNotFoundException {
  1: optional string identifier,
  2: optional string key
}

struct EDAMData {
  1: optional binary bodyHash,
  2: optional i32 size,
  3: optional binary body
}

struct EDAMUser {
  1: optional i32 id,
  2: optional string username,
  14: optional string shardId
}

struct EDAMAuthenticationResult {
  1: required Timestamp currentTime,
  2: required string authenticationToken,
  3: required Timestamp expiration,
  4: optional EDAMUser user
}

struct EDAMResourceAttributes {
  1: optional string sourceURL
}

struct EDAMResource {
  1: optional string guid,
  3: optional EDAMData data,
  4: optional string mime,
  5: optional i16 width,
  6: optional i16 height,
  9: optional EDAMData recognition,
  11: optional EDAMResourceAttributes attributes
}

struct EDAMNoteAttributes {
  15: optional string sourceURL
}

struct EDAMNote {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  6: optional Timestamp created,
  11: optional string notebookGuid,
  13: optional list<EDAMResource> resources,
  14: optional EDAMNoteAttributes attributes,
  15: optional list<string> tagNames
}

struct EDAMNotebook {
  1: optional string guid,
  2: optional string name,
  6: optional bool defaultNotebook
}

service EDAMUserStore {
  bool checkVersion(1: string clientName, 2: i16 edamVersionMajor, 3: i16 edamVersionMinor),

  EDAMAuthenticationResult authenticate(1: string username, 2: string password, 3: string consumerKey,
                                        4: string consumerSecret)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)
}

service EDAMNoteStore {
  list<EDAMNotebook> listNotebooks(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException),

  EDAMNote createNote(1: string authenticationToken, 2: EDAMNote note)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException,
            3: EDAMNotFoundException notFoundException)
}
