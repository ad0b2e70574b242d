// OAuth 1.0 request signing (HMAC-SHA1, HMAC-SHA256, PLAINTEXT) with Web Crypto.
import { bytesToBase64, bytesToHex, platformRandom, type Random } from '../variables/random';
import { percentEncode } from './encoding';

export interface OAuth1Fields {
  consumerKey?: string;
  consumerSecret?: string;
  accessToken?: string;
  tokenSecret?: string;
  signatureMethod?: string;
}

export interface OAuth1Target {
  method: string;
  /** The URL as sent: variables resolved, path parameters put in, query from the table. */
  url: URL;
  /** Form pairs of an x-www-form-urlencoded body (key as written, value resolved). */
  formPairs?: readonly [string, string][];
}

export interface OAuth1Clock {
  timestamp?: string;
  nonce?: string;
  /** Where the nonce is drawn from when none is given. */
  random?: Random;
}

const hmacAlgorithm = (method: string) => (method === 'HMAC-SHA256' ? 'SHA-256' : 'SHA-1');

async function hmacBase64(hash: string, key: string, data: string): Promise<string> {
  const enc = new TextEncoder();
  const k = await crypto.subtle.importKey('raw', enc.encode(key), { name: 'HMAC', hash }, false, ['sign']);
  return bytesToBase64(new Uint8Array(await crypto.subtle.sign('HMAC', k, enc.encode(data))));
}

/** The signature base string of RFC 5849 section 3.4.1. */
export function oauth1BaseString(target: OAuth1Target, oauthParams: readonly [string, string][]): string {
  const u = target.url;
  const baseUri = `${u.protocol}//${u.host}${u.pathname}`;
  const pairs: [string, string][] = oauthParams.map(([k, v]) => [percentEncode(k), percentEncode(v)]);
  for (const [k, v] of u.searchParams) pairs.push([percentEncode(k), percentEncode(v)]);
  const method = target.method.toUpperCase();
  if (method !== 'GET' && method !== 'HEAD') {
    for (const [k, v] of target.formPairs ?? []) pairs.push([percentEncode(k), percentEncode(v)]);
  }
  const cmp = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  pairs.sort((a, b) => cmp(a[0], b[0]) || cmp(a[1], b[1]));
  const paramString = pairs.map(([k, v]) => `${k}=${v}`).join('&');
  return [method, percentEncode(baseUri), percentEncode(paramString)].join('&');
}

/** The Authorization header value for an OAuth 1.0 request. Fields must already be resolved. */
export async function signOAuth1(fields: OAuth1Fields, target: OAuth1Target, clock: OAuth1Clock = {}): Promise<string> {
  const method = fields.signatureMethod || 'HMAC-SHA1';
  const consumerKey = fields.consumerKey ?? '';
  const consumerSecret = fields.consumerSecret ?? '';
  const token = fields.accessToken ?? '';
  const tokenSecret = fields.tokenSecret ?? '';
  const timestamp = clock.timestamp ?? String(Math.floor(Date.now() / 1000));
  const nonce = clock.nonce ?? bytesToHex((clock.random ?? platformRandom).bytes(16));
  const quoted = (pairs: [string, string][], enc: (s: string) => string) =>
    'OAuth ' + pairs.map(([k, v]) => `${k}="${enc(v)}"`).join(', ');

  if (method === 'PLAINTEXT') {
    const signature = encodeURIComponent(consumerSecret) + '&' + encodeURIComponent(tokenSecret);
    return quoted(
      [
        ['oauth_consumer_key', consumerKey],
        ['oauth_token', token],
        ['oauth_signature_method', 'PLAINTEXT'],
        ['oauth_timestamp', timestamp],
        ['oauth_nonce', nonce],
        ['oauth_version', '1.0'],
        ['oauth_signature', signature],
      ],
      encodeURIComponent,
    );
  }
  const oauthParams: [string, string][] = [
    ['oauth_consumer_key', consumerKey],
    ['oauth_nonce', nonce],
    ['oauth_signature_method', method],
    ['oauth_timestamp', timestamp],
    ['oauth_token', token],
    ['oauth_version', '1.0'],
  ];
  const base = oauth1BaseString(target, oauthParams);
  const key = percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
  const signature = await hmacBase64(hmacAlgorithm(method), key, base);
  return quoted([...oauthParams, ['oauth_signature', signature]], percentEncode);
}
