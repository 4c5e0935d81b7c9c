// Token buckets keyed by client address or e-mail address, as the hosted service limits its auth
// endpoints: a bucket holds up to `burst` requests and refills at `perWindow` per `windowMs`.
export interface RateLimit {
  perWindow: number;
  windowMs: number;
}

// The hosted service's buckets let an idle client make this many requests at once.
const HOSTED_BURST = 30;

interface Bucket {
  tokens: number;
  at: number;
}

export class RateLimiter {
  private buckets = new Map<string, Bucket>();
  private readonly burst: number;
  private readonly refillPerMs: number;

  constructor(limit: RateLimit, private now: () => number = Date.now) {
    this.burst = Math.min(limit.perWindow, HOSTED_BURST);
    this.refillPerMs = limit.perWindow / limit.windowMs;
  }

  /** Takes one request from every key's bucket, or none when any of them is empty. */
  take(keys: string[]): boolean {
    const t = this.now();
    const buckets = keys.map((key) => this.refilled(key, t));
    if (buckets.some((b) => b.tokens < 1)) return false;
    for (const b of buckets) b.tokens -= 1;
    return true;
  }

  private refilled(key: string, t: number): Bucket {
    let b = this.buckets.get(key);
    if (!b) {
      b = { tokens: this.burst, at: t };
      this.buckets.set(key, b);
    }
    b.tokens = Math.min(this.burst, b.tokens + (t - b.at) * this.refillPerMs);
    b.at = t;
    return b;
  }

  /** Forgets buckets that have filled up again: they are the same as no bucket. */
  prune(): void {
    const t = this.now();
    for (const [key, b] of this.buckets) {
      if (b.tokens + (t - b.at) * this.refillPerMs >= this.burst) this.buckets.delete(key);
    }
  }
}
