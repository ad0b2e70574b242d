// Randomness for generated values, secrets and boundaries. The page draws from the platform's CSPRNG;
// a random source of its own (repeatable bytes) is handed in where a test needs fixed draws.

export type ByteSource = (bytes: Uint8Array<ArrayBuffer>) => void;

export interface Random {
  bytes(n: number): Uint8Array<ArrayBuffer>;
  /** Uniform real in [0, 1) with 53 random bits. */
  fraction(): number;
  /** Uniform integer in [a, b], both ends included. */
  int(a: number, b: number): number;
  pick<T>(list: readonly T[]): T;
  /** A version 4 UUID. */
  uuid(): string;
}

const platformBytes: ByteSource = (bytes) => {
  crypto.getRandomValues(bytes);
};

// Small draws (integers, picks) come from a pool refilled in one call, which keeps text generators cheap.
const POOL_SIZE = 4096;

/** A random source over `source` (the platform's CSPRNG when not given). */
export function createRandom(source: ByteSource = platformBytes): Random {
  let pool = new Uint8Array(POOL_SIZE);
  let poolAt = POOL_SIZE;
  const bytes = (n: number) => {
    const out = new Uint8Array(n);
    source(out);
    return out;
  };
  const uint32 = () => {
    if (poolAt + 4 > POOL_SIZE) {
      pool = bytes(POOL_SIZE);
      poolAt = 0;
    }
    const b = pool;
    const i = poolAt;
    poolAt += 4;
    return ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
  };
  const int = (a: number, b: number) => {
    // Rejection sampling: no modulo bias.
    const span = b - a + 1;
    if (span <= 1) return a;
    const limit = Math.floor(0x100000000 / span) * span;
    for (;;) {
      const x = uint32();
      if (x < limit) return a + (x % span);
    }
  };
  return {
    bytes,
    fraction: () => {
      const hi = uint32() >>> 5; // 27 bits
      const lo = uint32() >>> 6; // 26 bits
      return (hi * 67108864 + lo) / 9007199254740992;
    },
    int,
    pick: (list) => list[int(0, list.length - 1)],
    uuid: () => {
      if (source === platformBytes && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
      const b = bytes(16);
      b[6] = (b[6] & 0x0f) | 0x40;
      b[8] = (b[8] & 0x3f) | 0x80;
      const h = bytesToHex(b);
      return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
    },
  };
}

/** The platform's random source, used wherever no other is handed in. */
export const platformRandom: Random = createRandom();

export const randomBytes = (n: number): Uint8Array<ArrayBuffer> => platformRandom.bytes(n);
export const randomFraction = (): number => platformRandom.fraction();
export const randomInt = (a: number, b: number): number => platformRandom.int(a, b);
export const pick = <T,>(list: readonly T[]): T => platformRandom.pick(list);
export const uuidV4 = (): string => platformRandom.uuid();

export function bytesToHex(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += b.toString(16).padStart(2, '0');
  return s;
}

/** Standard base64 of raw bytes (the platform's encoder). */
export function bytesToBase64(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

export function bytesToBase64Url(bytes: Uint8Array): string {
  return bytesToBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
