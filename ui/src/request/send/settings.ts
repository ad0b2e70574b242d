// The settings a send reads: time limit, redirects, certificates and the console's trace and redaction.
import type { LoggingSettings } from '../console/logging';

export const DEFAULT_MAX_REDIRECTS = 10;

export interface SendSettings extends LoggingSettings {
  requestTimeout?: number;
  followRedirectsDefault?: boolean;
  maxRedirectsDefault?: unknown;
  sslVerificationEnabled?: boolean;
  clientCertificates?: unknown[];
  sendNoCacheHeader?: boolean;
  sendUuidTokenHeader?: boolean;
}

export function normalizeMaxRedirects(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : DEFAULT_MAX_REDIRECTS;
}
