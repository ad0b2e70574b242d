// The engine's response object and the page's failure response, as the views read them.

export type FoldedHeaders = Record<string, string | string[]>;

export interface RedirectChainEntry {
  statusCode: number;
  redirectUrl: string;
}
export interface RedirectHop {
  url: string;
  statusCode: number;
  headers: FoldedHeaders;
}
export interface RedirectCookieEntry {
  url?: string;
  cookies: string[];
}

export interface AddressInfo {
  address: string;
  port: number;
  family?: string;
}

export interface CertificateName {
  commonName?: string | null;
  organization?: string | null;
  organizationalUnit?: string | null;
  locality?: string | null;
  stateOrProvince?: string | null;
  country?: string | null;
  alternativeNames?: string | null;
}

export interface TlsInfo {
  authorizationError?: string | null;
  authorized?: boolean;
  cipher?: { name?: string; standardName?: string; version?: string };
  ephemeralKeyInfo?: Record<string, unknown>;
  peerCertificate?: {
    subject?: CertificateName;
    issuer?: CertificateName;
    validFrom?: string | null;
    validTo?: string | null;
    fingerprint?: string | null;
    serialNumber?: string | null;
  };
  protocol?: string;
  reused?: boolean;
}

export interface NetworkInfo {
  addresses?: { local?: AddressInfo; remote?: AddressInfo };
  tls?: TlsInfo;
}

export interface TimingInfo {
  dnsMs?: number;
  tcpMs?: number;
  tlsMs?: number;
  ttfbMs?: number;
  downloadMs?: number;
  totalMs?: number;
}

export interface SizeBreakdown {
  request?: { headers?: number; body?: number };
  response?: { headers?: number; body?: number };
}

export interface StoredBody {
  truncated?: boolean;
  artifactId: string;
  fullSize?: number;
  preview?: string;
}
export interface Base64Body {
  type: 'base64';
  data: string;
}

/** The normalised response: the engine's object, or a failure with status 0. */
export interface NormalizedResponse {
  status: number;
  statusText?: string;
  headers?: FoldedHeaders;
  body?: unknown;
  time?: number;
  size?: number;
  sizes?: SizeBreakdown;
  timing?: TimingInfo;
  network?: NetworkInfo;
  protocolVersion?: string;
  finalUrl?: string;
  redirectChain?: RedirectChainEntry[];
  redirectHops?: RedirectHop[];
  redirectCookies?: RedirectCookieEntry[];
  requestId?: string;
  ok?: boolean;
  testResults?: unknown;
  [extra: string]: unknown;
}

export function isBase64Body(body: unknown): body is Base64Body {
  return !!body && typeof body === 'object' && (body as Base64Body).type === 'base64' && typeof (body as Base64Body).data === 'string';
}

export function isStoredBody(body: unknown): body is StoredBody {
  return !!body && typeof body === 'object' && typeof (body as StoredBody).artifactId === 'string';
}

/** The Set-Cookie texts of folded headers (one text or a list), empty ones dropped. */
export function setCookieTexts(headers: FoldedHeaders | undefined): string[] {
  if (!headers) return [];
  const out: string[] = [];
  for (const [name, value] of Object.entries(headers)) {
    if (name.toLowerCase() !== 'set-cookie') continue;
    for (const v of Array.isArray(value) ? value : [value]) if (typeof v === 'string' && v.trim()) out.push(v);
  }
  return out;
}

/**
 * The Set-Cookie texts of every redirect hop. The engine lists only the hops that set cookies, in hop
 * order, each with its URL, so entries are matched to hops by URL walking both lists in order.
 */
export function cookiesByHop(response: Pick<NormalizedResponse, 'redirectHops' | 'redirectChain' | 'redirectCookies'>): string[][] {
  const hops = response.redirectHops ?? [];
  const count = Math.max(hops.length, response.redirectChain?.length ?? 0);
  const entries = response.redirectCookies ?? [];
  const out: string[][] = [];
  let next = 0;
  for (let i = 0; i < count; i++) {
    const entry = entries[next];
    if (entry && hops[i] && entry.url === hops[i].url) {
      out.push((entry.cookies ?? []).filter((c) => typeof c === 'string' && c !== ''));
      next++;
    } else out.push([]);
  }
  return out;
}
