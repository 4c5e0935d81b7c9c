// The user's words for the service's failures; anything else is shown as it came.

/** What a request that never reached the service reads as, in a sign-in and in the sync status. */
export const NETWORK_TEXT = '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'
/** What an answer that the stored session is no longer valid reads as. */
export const SESSION_INVALID_TEXT = '로그인이 만료됐어요. 로그아웃한 뒤 다시 로그인해 주세요.'

// A failed fetch, in the words of Chromium, Firefox and WebKit (the desktop windows' engine).
const NETWORK_PATTERNS = ['Failed to fetch', 'NetworkError', 'Load failed']

const AUTH_ERROR_TEXTS: ReadonlyArray<[patterns: string[], text: string]> = [
  [['Invalid login credentials'], '이메일이나 비밀번호가 맞지 않아요.'],
  [['Email not confirmed'], '아직 이메일 확인이 안 됐어요. 받은 메일의 링크를 눌러 주세요.'],
  [['User already registered'], '이미 가입된 이메일이에요. 로그인해 주세요.'],
  [['Password should be'], '비밀번호는 6자 이상이어야 해요.'],
  [['provider is not enabled'], '구글 로그인이 아직 서버에서 켜지지 않았어요.'],
  [NETWORK_PATTERNS, NETWORK_TEXT],
]

// The service's data interface refuses an access token it cannot verify (signed with a key it no
// longer has, or expired) with these codes.
const SESSION_INVALID_CODES = new Set(['PGRST301', 'PGRST303'])
const SYNC_ERROR_TEXTS: ReadonlyArray<[patterns: string[], text: string]> = [
  [NETWORK_PATTERNS, NETWORK_TEXT],
  [['JWSError', 'JWT expired'], SESSION_INVALID_TEXT],
]

/** The text of the first entry with a pattern found in the message, ignoring case. */
function firstMatch(table: ReadonlyArray<[string[], string]>, message: string): string | null {
  const lower = message.toLowerCase()
  for (const [patterns, text] of table) {
    if (patterns.some((pattern) => lower.includes(pattern.toLowerCase()))) return text
  }
  return null
}

/** The text shown for a failed sign-in, sign-up, sign-out or Google sign-in. */
export function mapAuthError(message: string): string {
  return firstMatch(AUTH_ERROR_TEXTS, message) ?? message
}

/** The text the sync status shows for a failed sync, from the failure and its error text. */
export function mapSyncError(failure: unknown, message: string): string {
  const code = typeof failure === 'object' && failure !== null ? (failure as { code?: unknown }).code : undefined
  if (typeof code === 'string' && SESSION_INVALID_CODES.has(code)) return SESSION_INVALID_TEXT
  return firstMatch(SYNC_ERROR_TEXTS, message) ?? message
}
