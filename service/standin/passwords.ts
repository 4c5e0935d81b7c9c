// Password hashes as the hosted service stores them: bcrypt at cost 10. Hashes written by earlier
// versions of this service (scrypt at Node's default strength) still verify and are replaced by a
// bcrypt hash at the next sign-in that proves the password.
import { randomBytes, scrypt as scryptCb, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import bcrypt from 'bcrypt';

const scrypt = promisify(scryptCb) as (pw: string, salt: Buffer, len: number) => Promise<Buffer>;

const BCRYPT_COST = 10;
// bcrypt reads no further than this; a longer password would be silently cut.
export const MAX_PASSWORD_BYTES = 72;

export async function hashPassword(password: string): Promise<string> {
  return bcrypt.hash(password, BCRYPT_COST);
}

// Checked in place of a hash that does not exist, so that an unknown address (or an account
// without a password) takes as long to refuse as a wrong password does.
let dummy: Promise<string> | null = null;
function dummyHash(): Promise<string> {
  dummy ??= hashPassword(randomBytes(16).toString('base64'));
  return dummy;
}

export interface PasswordCheck {
  matches: boolean;
  /** The stored hash is of an older, weaker kind and should be replaced. */
  outdated: boolean;
}

export async function checkPassword(password: string, stored: string | null): Promise<PasswordCheck> {
  if (stored?.startsWith('scrypt$')) return { matches: await legacyScryptMatches(password, stored), outdated: true };
  if (!stored?.startsWith('$2')) {
    await bcrypt.compare(password, await dummyHash());
    return { matches: false, outdated: false };
  }
  return { matches: await bcrypt.compare(password, stored), outdated: false };
}

async function legacyScryptMatches(password: string, stored: string): Promise<boolean> {
  const parts = stored.split('$');
  if (parts.length !== 3) return false;
  const hash = await scrypt(password, Buffer.from(parts[1], 'base64'), 32);
  const want = Buffer.from(parts[2], 'base64');
  return want.length === hash.length && timingSafeEqual(want, hash);
}
