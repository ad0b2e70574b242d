// OAuth 2.0 client: grant definitions, PKCE, authorization URL, token requests through the native
// sender, expiry and refresh. Exchanges and refreshes never throw: failures come back as values.
import type { OAuth2Config } from '../../model/types';
import { newOAuth2Config, OAUTH2_DEFAULT_REDIRECT_URI } from '../../model/defaults';
import { bytesToBase64Url, randomBytes } from '../variables/random';
import { base64Utf8 } from './encoding';

export { OAUTH2_DEFAULT_REDIRECT_URI };

export interface GrantTypeDefinition {
  id: string;
  label: string;
  description: string;
  requiresAuthorizationUrl: boolean;
  requiresTokenUrl: boolean;
  requiresClientSecret: boolean;
  requiresUserCredentials: boolean;
  supportsPKCE: boolean;
}

const grant = (id: string, label: string, description: string, flags: [boolean, boolean, boolean, boolean, boolean]): GrantTypeDefinition => ({
  id,
  label,
  description,
  requiresAuthorizationUrl: flags[0],
  requiresTokenUrl: flags[1],
  requiresClientSecret: flags[2],
  requiresUserCredentials: flags[3],
  supportsPKCE: flags[4],
});

export const GRANT_TYPE_DEFINITIONS: readonly GrantTypeDefinition[] = [
  grant('authorization_code', 'Authorization Code', 'Standard OAuth 2.0 flow with server-side code exchange', [true, true, true, false, false]),
  grant('authorization_code_pkce', 'Authorization Code (PKCE)', 'Secure flow for public clients using Proof Key for Code Exchange', [true, true, false, false, true]),
  grant('client_credentials', 'Client Credentials', 'Machine-to-machine authentication without user involvement', [false, true, true, false, false]),
  grant('password', 'Password Credentials', 'Direct username/password exchange (legacy, not recommended)', [false, true, false, true, false]),
  grant('implicit', 'Implicit', 'Token returned directly in redirect (legacy, not recommended)', [true, false, false, false, false]),
];

export const CLIENT_AUTHENTICATION_OPTIONS = [
  { id: 'basic_auth_header', label: 'Send as Basic Auth header' },
  { id: 'credentials_in_body', label: 'Send client credentials in body' },
] as const;

export const grantDefinition = (id: string | undefined): GrantTypeDefinition =>
  GRANT_TYPE_DEFINITIONS.find((g) => g.id === id) ?? GRANT_TYPE_DEFINITIONS[0];

export interface TokenResponse {
  access_token?: string;
  token_type?: string;
  refresh_token?: string;
  expires_in?: number;
  scope?: string;
  error?: string;
  error_description?: string;
  [extra: string]: unknown;
}

/** The text a user reads for a failed token response. */
export const tokenErrorText = (r: TokenResponse): string => `${r.error}: ${r.error_description ?? ''}`;

export function createDefaultOAuth2Config(grantType = 'authorization_code'): OAuth2Config {
  return newOAuth2Config(grantType);
}

export function generateCodeVerifier(length = 64): string {
  let out = '';
  while (out.length < length) out += bytesToBase64Url(randomBytes(64));
  return out.slice(0, length);
}

export async function generateCodeChallenge(verifier: string, method = 'S256'): Promise<string> {
  if (method === 'plain') return verifier;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return bytesToBase64Url(new Uint8Array(digest));
}

export async function generatePKCEPair(method = 'S256') {
  const codeVerifier = generateCodeVerifier();
  return { codeVerifier, codeChallenge: await generateCodeChallenge(codeVerifier, method), codeChallengeMethod: method };
}

export function generateRandomState(): string {
  return bytesToBase64Url(randomBytes(16));
}

export function buildAuthorizationUrl(config: Partial<OAuth2Config>, codeChallenge?: string): string {
  const p = new URLSearchParams();
  p.append('client_id', config.clientId ?? '');
  if (config.redirectUri) p.append('redirect_uri', config.redirectUri);
  if (config.scope) p.append('scope', config.scope);
  if (config.audience) p.append('audience', config.audience);
  p.append('state', config.state || generateRandomState());
  p.append('response_type', config.grantType === 'implicit' ? 'token' : 'code');
  if (config.grantType === 'authorization_code_pkce' && codeChallenge) {
    p.append('code_challenge', codeChallenge);
    p.append('code_challenge_method', config.codeChallengeMethod || 'S256');
  }
  const base = config.authorizationUrl ?? '';
  return base + (base.includes('?') ? '&' : '?') + p.toString();
}

// --- the transport: the native sender, the console and the clock, handed in by the caller -------------

export interface OAuth2Transport {
  send(payload: Record<string, unknown>): Promise<unknown>;
  log?(level: 'INFO' | 'ERROR', message: string, details?: Record<string, unknown>): void;
  now?(): number;
}

let tokenRequestCounter = 0;

const set = (f: [string, string][], k: string, v: unknown) => {
  if (v !== undefined && v !== null && v !== '') f.push([k, String(v)]);
};

async function tokenRequest(config: Partial<OAuth2Config>, form: [string, string][], transport: OAuth2Transport): Promise<TokenResponse> {
  const tokenUrl = config.tokenUrl ?? '';
  if (!tokenUrl) return { error: 'missing_token_url', error_description: 'Token URL is required' };
  const headers: Record<string, string> = {
    'Content-Type': 'application/x-www-form-urlencoded',
    Accept: 'application/json',
  };
  let fields = form;
  if ((config.clientAuthentication ?? 'basic_auth_header') === 'basic_auth_header' && config.clientId) {
    headers['Authorization'] = 'Basic ' + base64Utf8(`${config.clientId}:${config.clientSecret ?? ''}`);
    fields = form.filter(([k]) => k !== 'client_id' && k !== 'client_secret');
  }
  const now = transport.now?.() ?? Date.now();
  // A page counter keeps two token requests of the same millisecond from replacing each other.
  const requestId = `oauth2-token-${now}-${++tokenRequestCounter}`;
  const body = new URLSearchParams(fields).toString();
  transport.log?.('INFO', `POST ${tokenUrl}`, { method: 'POST', url: tokenUrl, requestId });
  const fail = (message: string | undefined): TokenResponse => {
    const text = message || 'Failed to connect to token endpoint';
    transport.log?.('ERROR', `OAuth2 token request failed: ${text}`);
    return { error: 'network_error', error_description: text };
  };
  let result: { ok?: boolean; status?: number; body?: unknown; error?: string; statusText?: string };
  try {
    result = ((await transport.send({
      method: 'POST',
      url: tokenUrl,
      headers,
      body,
      requestId,
      followRedirects: true,
      maxRedirects: 5,
    })) ?? {}) as typeof result;
  } catch (err) {
    return fail(err instanceof Error ? err.message : String(err ?? ''));
  }
  if (result.ok === false) return fail(result.error);
  const status = Number(result.status ?? 0);
  transport.log?.('INFO', `Response ${status}`, { statusCode: status, requestId });
  const text = typeof result.body === 'string' ? result.body : result.body == null ? '' : JSON.stringify(result.body);
  let parsed: unknown;
  let parseError: string | undefined;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    parseError = err instanceof Error ? err.message : String(err);
  }
  const obj = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  if (status >= 200 && status <= 299) {
    if (!obj) return fail(parseError ?? 'The token endpoint did not answer with a JSON object');
    return obj as TokenResponse;
  }
  return {
    error: typeof obj?.error === 'string' && obj.error ? obj.error : `http_${status}`,
    error_description:
      typeof obj?.error_description === 'string' && obj.error_description
        ? obj.error_description
        : `Token request failed with status ${status}`,
  };
}

export function exchangeAuthorizationCode(config: Partial<OAuth2Config>, code: string, transport: OAuth2Transport): Promise<TokenResponse> {
  const f: [string, string][] = [['grant_type', 'authorization_code'], ['code', code], ['client_id', config.clientId ?? '']];
  set(f, 'client_secret', config.clientSecret);
  set(f, 'redirect_uri', config.redirectUri);
  if (config.grantType === 'authorization_code_pkce') set(f, 'code_verifier', config.codeVerifier);
  set(f, 'audience', config.audience);
  return tokenRequest(config, f, transport);
}

export function exchangeClientCredentials(config: Partial<OAuth2Config>, transport: OAuth2Transport): Promise<TokenResponse> {
  const f: [string, string][] = [['grant_type', 'client_credentials'], ['client_id', config.clientId ?? '']];
  set(f, 'client_secret', config.clientSecret);
  set(f, 'scope', config.scope);
  set(f, 'audience', config.audience);
  return tokenRequest(config, f, transport);
}

export function exchangePasswordGrant(config: Partial<OAuth2Config>, transport: OAuth2Transport): Promise<TokenResponse> {
  const f: [string, string][] = [
    ['grant_type', 'password'],
    ['client_id', config.clientId ?? ''],
    ['username', config.username ?? ''],
    ['password', config.password ?? ''],
  ];
  set(f, 'client_secret', config.clientSecret);
  set(f, 'scope', config.scope);
  set(f, 'audience', config.audience);
  return tokenRequest(config, f, transport);
}

export async function refreshAccessToken(config: Partial<OAuth2Config>, transport: OAuth2Transport): Promise<TokenResponse> {
  if (!config.refreshToken) return { error: 'no_refresh_token', error_description: 'No refresh token available' };
  const f: [string, string][] = [
    ['grant_type', 'refresh_token'],
    ['refresh_token', config.refreshToken],
    ['client_id', config.clientId ?? ''],
  ];
  set(f, 'client_secret', config.clientSecret);
  set(f, 'scope', config.scope);
  return tokenRequest(config, f, transport);
}

export function parseImplicitRedirectFragment(redirectUrl: string): TokenResponse {
  const hash = redirectUrl.indexOf('#');
  if (hash < 0) return { error: 'no_fragment', error_description: 'URL does not contain a fragment' };
  const p = new URLSearchParams(redirectUrl.slice(hash + 1));
  if (p.has('error')) {
    const out: TokenResponse = { error: p.get('error') ?? '' };
    if (p.has('error_description')) out.error_description = p.get('error_description') ?? '';
    return out;
  }
  const out: TokenResponse = { access_token: p.get('access_token') ?? '', token_type: p.get('token_type') || 'Bearer' };
  if (p.has('expires_in')) {
    const n = parseInt(p.get('expires_in') ?? '', 10);
    if (Number.isFinite(n)) out.expires_in = n;
  }
  if (p.has('scope')) out.scope = p.get('scope') ?? '';
  return out;
}

export function computeExpiresAt(expiresIn: unknown, now = Date.now()): number | undefined {
  const n = typeof expiresIn === 'string' ? Number(expiresIn) : expiresIn;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? now + n * 1000 : undefined;
}

export function isTokenExpired(config: Partial<OAuth2Config> | null | undefined, now = Date.now()): boolean {
  const at = config?.expiresAt;
  return typeof at === 'number' && now >= at - 30_000;
}

export function applyTokenResponse(config: Partial<OAuth2Config>, response: TokenResponse, now = Date.now()): Partial<OAuth2Config> {
  const next: Partial<OAuth2Config> = {
    ...config,
    accessToken: response.access_token ?? '',
    tokenType: response.token_type || config.tokenType || 'Bearer',
    refreshToken: response.refresh_token || config.refreshToken || '',
    expiresIn: response.expires_in,
  };
  const at = computeExpiresAt(response.expires_in, now);
  if (at === undefined) delete next.expiresAt;
  else next.expiresAt = at;
  if (next.expiresIn === undefined) delete next.expiresIn;
  return next;
}
