// Randomness for generated values, secrets and boundaries: always the platform's CSPRNG.
// Tests swap the byte source to get repeatable draws.

type ByteSource = (bytes: Uint8Array<ArrayBuffer>) => void;

const platformBytes: ByteSource = (bytes) => {
  crypto.getRandomValues(bytes);
};

let source: ByteSource = platformBytes;

// Small draws (integers, picks) come from a pool refilled in one call, which keeps text generators cheap.
const POOL_SIZE = 4096;
let pool = new Uint8Array(POOL_SIZE);
let poolAt = POOL_SIZE;

/** Replaces the byte source (tests only); pass null to restore the platform's. */
export function setRandomBytesSource(next: ByteSource | null): void {
  source = next ?? platformBytes;
  poolAt = POOL_SIZE;
}

export function randomBytes(n: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  source(out);
  return out;
}

function uint32(): number {
  if (poolAt + 4 > POOL_SIZE) {
    pool = randomBytes(POOL_SIZE);
    poolAt = 0;
  }
  const b = pool;
  const i = poolAt;
  poolAt += 4;
  return ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
}

/** Uniform real in [0, 1) with 53 random bits. */
export function randomFraction(): number {
  const hi = uint32() >>> 5; // 27 bits
  const lo = uint32() >>> 6; // 26 bits
  return (hi * 67108864 + lo) / 9007199254740992;
}

/** Uniform integer in [a, b], both ends included (rejection sampling, no modulo bias). */
export function randomInt(a: number, b: number): number {
  const span = b - a + 1;
  if (span <= 1) return a;
  const limit = Math.floor(0x100000000 / span) * span;
  for (;;) {
    const x = uint32();
    if (x < limit) return a + (x % span);
  }
}

export function pick<T>(list: readonly T[]): T {
  return list[randomInt(0, list.length - 1)];
}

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

/** A version 4 UUID: the platform's generator when there is one. */
export function uuidV4(): string {
  if (source === platformBytes && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = randomBytes(16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = bytesToHex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
