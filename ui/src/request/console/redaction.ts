// Masking of sensitive header values in trace entries of the console.

export type RedactMode = 'mask' | 'hash' | string;

const SENSITIVE = new Set([
  'authorization',
  'proxy-authorization',
  'cookie',
  'set-cookie',
  'x-api-key',
  'x-auth-token',
  'x-access-token',
  'x-secret-key',
  'x-csrf-token',
  'x-amz-security-token',
]);

/** Whether a header's value is hidden when redaction is on. */
export function isSensitiveHeader(name: string): boolean {
  const n = name.toLowerCase();
  if (SENSITIVE.has(n)) return true;
  return n.startsWith('x-') && /token|key|secret/.test(n);
}

/** djb2 over UTF-16 code units, 32-bit unsigned, in base 36. */
export function djb2Base36(text: string): string {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) >>> 0;
  return h.toString(36);
}

export function redactValue(value: string, mode: RedactMode): string {
  if (value === '') return value;
  if (mode === 'hash') return `<hash:${djb2Base36(value)}>`;
  return value.length > 3 ? value.slice(0, 3) + '*'.repeat(value.length - 3) : value;
}

export type HeaderValues = Record<string, string | string[]>;

export interface RedactionSettings {
  redactSensitiveHeaders?: boolean;
  redactMode?: RedactMode;
}

/** A copy of the headers with the sensitive values replaced; unchanged when redaction is off. */
export function redactHeaders<T extends HeaderValues>(headers: T | undefined | null, settings: RedactionSettings): T {
  const src = (headers ?? {}) as T;
  if (settings.redactSensitiveHeaders === false) return { ...src };
  const mode = settings.redactMode || 'mask';
  const out: HeaderValues = {};
  for (const [name, value] of Object.entries(src)) {
    if (!isSensitiveHeader(name)) out[name] = value;
    else if (Array.isArray(value)) out[name] = value.map((v) => redactValue(String(v), mode));
    else out[name] = redactValue(String(value ?? ''), mode);
  }
  return out as T;
}

/** Replaces every occurrence of the given secret texts (and their URL-encoded forms) by their masked form. */
export function maskSecretsIn(text: string, secrets: readonly string[], mode: RedactMode): string {
  let out = text;
  for (const secret of secrets) {
    if (!secret) continue;
    const forms = new Set([secret, encodeURIComponent(secret), new URLSearchParams({ s: secret }).toString().slice(2)]);
    for (const form of forms) {
      if (form) out = out.split(form).join(redactValue(secret, mode));
    }
  }
  return out;
}
