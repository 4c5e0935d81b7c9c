// The user's words for the service's sign-in failures; anything else is shown as it came.
const AUTH_ERROR_TEXTS: ReadonlyArray<[patterns: string[], text: string]> = [
  [['Invalid login credentials'], '이메일이나 비밀번호가 맞지 않아요.'],
  [['Email not confirmed'], '아직 이메일 확인이 안 됐어요. 받은 메일의 링크를 눌러 주세요.'],
  [['User already registered'], '이미 가입된 이메일이에요. 로그인해 주세요.'],
  [['Password should be'], '비밀번호는 6자 이상이어야 해요.'],
  [['provider is not enabled'], '구글 로그인이 아직 서버에서 켜지지 않았어요.'],
  [['Failed to fetch', 'NetworkError'], '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'],
]

/** The first pattern found in the message, ignoring case, gives the text shown. */
export function mapAuthError(message: string): string {
  const lower = message.toLowerCase()
  for (const [patterns, text] of AUTH_ERROR_TEXTS) {
    if (patterns.some((pattern) => lower.includes(pattern.toLowerCase()))) return text
  }
  return message
}
