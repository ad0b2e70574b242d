import { describe, expect, it } from 'vitest';
import { oauth1BaseString, signOAuth1 } from '../../request/auth/oauth1';
import {
  applyTokenResponse,
  buildAuthorizationUrl,
  createDefaultOAuth2Config,
  exchangeAuthorizationCode,
  exchangeClientCredentials,
  exchangePasswordGrant,
  generateCodeChallenge,
  generateCodeVerifier,
  generateRandomState,
  isTokenExpired,
  parseImplicitRedirectFragment,
  refreshAccessToken,
  type OAuth2Transport,
} from '../../request/auth/oauth2';
import { getNewAccessToken, STATE_MISMATCH_MESSAGE } from './tokenFlow';
import { refreshOAuth2BeforeSend } from '../../request/auth/refresh';
import type { Request } from '../../model/types';

describe('OAuth 1.0', () => {
  const photos = {
    method: 'GET',
    url: new URL('http://photos.example.net/photos?file=vacation.jpg&size=original'),
  };
  const fields = { consumerKey: 'dpf43f3p2l4k3l03', consumerSecret: 'kd94hf93k423kf44', accessToken: 'nnch734d00sl2jdk', tokenSecret: 'pfkkdhi9sl3r4s00' };
  const clock = { timestamp: '1191242096', nonce: 'kllo9940pd9333jh' };

  it('signs the published example', async () => {
    const header = await signOAuth1({ ...fields, signatureMethod: 'HMAC-SHA1' }, photos, clock);
    expect(header).toBe(
      'OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_nonce="kllo9940pd9333jh", oauth_signature_method="HMAC-SHA1", ' +
        'oauth_timestamp="1191242096", oauth_token="nnch734d00sl2jdk", oauth_version="1.0", oauth_signature="tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D"',
    );
  });

  it('builds the base string with sorted, RFC 3986 encoded pairs; form pairs only off GET', () => {
    const params: [string, string][] = [['oauth_token', ''], ['oauth_consumer_key', 'k']];
    const target = { method: 'post', url: new URL('https://H.test:8443/p%20q?b=2&a=x+y&a=!'), formPairs: [['z', "it's"]] as [string, string][] };
    expect(oauth1BaseString(target, params)).toBe(
      'POST&https%3A%2F%2Fh.test%3A8443%2Fp%2520q&a%3D%2521%26a%3Dx%2520y%26b%3D2%26oauth_consumer_key%3Dk%26oauth_token%3D%26z%3Dit%2527s',
    );
    expect(oauth1BaseString({ ...target, method: 'GET', url: new URL('https://h.test:443/') }, params)).toBe(
      'GET&https%3A%2F%2Fh.test%2F&oauth_consumer_key%3Dk%26oauth_token%3D',
    );
  });

  it('HMAC-SHA256 differs from SHA1 and keeps the header order', async () => {
    const h = await signOAuth1({ ...fields, signatureMethod: 'HMAC-SHA256' }, photos, clock);
    expect(h).toMatch(/^OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_nonce="kllo9940pd9333jh", oauth_signature_method="HMAC-SHA256", oauth_timestamp="1191242096", oauth_token="nnch734d00sl2jdk", oauth_version="1.0", oauth_signature="[A-Za-z0-9%]{44,}"$/);
  });

  it('PLAINTEXT encodes its signature like any value and uses its own order', async () => {
    const h = await signOAuth1({ consumerKey: 'c k', consumerSecret: 'k y', accessToken: '', tokenSecret: 't/s', signatureMethod: 'PLAINTEXT' }, photos, clock);
    expect(h).toBe(
      'OAuth oauth_consumer_key="c%20k", oauth_token="", oauth_signature_method="PLAINTEXT", oauth_timestamp="1191242096", oauth_nonce="kllo9940pd9333jh", oauth_version="1.0", oauth_signature="k%2520y%26t%252Fs"',
    );
  });
});

describe('PKCE and state', () => {
  it('matches the RFC 7636 example', async () => {
    expect(await generateCodeChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk', 'S256')).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
    expect(await generateCodeChallenge('abc', 'plain')).toBe('abc');
  });
  it('verifier is 64 base64url characters, challenge 43, state 22', async () => {
    const v = generateCodeVerifier();
    expect(v).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(await generateCodeChallenge(v)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(generateRandomState()).toMatch(/^[A-Za-z0-9_-]{22}$/);
  });
});

describe('authorization URL', () => {
  it.each([
    ['order and encoding', { ...createDefaultOAuth2Config('authorization_code_pkce'), authorizationUrl: 'https://p/auth', clientId: 'c i', redirectUri: 'https://cb/x', scope: 'a b', audience: 'aud', state: 's' }, 'ch',
      'https://p/auth?client_id=c+i&redirect_uri=https%3A%2F%2Fcb%2Fx&scope=a+b&audience=aud&state=s&response_type=code&code_challenge=ch&code_challenge_method=S256'],
    ['implicit joins with & after an existing query', { grantType: 'implicit', authorizationUrl: 'https://p/auth?x=1', clientId: 'c', state: 's' }, undefined,
      'https://p/auth?x=1&client_id=c&state=s&response_type=token'],
  ])('%s', (_n, config, challenge, want) => expect(buildAuthorizationUrl(config, challenge)).toBe(want));
});

type Sent = { method: string; url: string; headers: Record<string, string>; body: string; requestId: string; followRedirects: boolean; maxRedirects: number };

/** The token requests' transport: records what is sent and answers with `answer`. */
let transport: OAuth2Transport;
function standIn(answer: unknown | ((p: Sent) => unknown)) {
  const sent: Sent[] = [];
  transport = {
    send: async (p) => {
      sent.push(p as unknown as Sent);
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? (answer as (p: Sent) => unknown)(p as unknown as Sent) : answer;
    },
    now: () => 1_000_000,
  };
  return sent;
}

describe('token requests', () => {
  const base = { ...createDefaultOAuth2Config('authorization_code'), tokenUrl: 'https://p/token', clientId: 'cid', clientSecret: 'sé', redirectUri: 'https://cb', audience: 'aud', scope: 's' };

  it.each([
    ['code, basic header', () => exchangeAuthorizationCode(base, 'C', transport), 'grant_type=authorization_code&code=C&redirect_uri=https%3A%2F%2Fcb&audience=aud', true],
    ['code in body', () => exchangeAuthorizationCode({ ...base, clientAuthentication: 'credentials_in_body' }, 'C', transport), 'grant_type=authorization_code&code=C&client_id=cid&client_secret=s%C3%A9&redirect_uri=https%3A%2F%2Fcb&audience=aud', false],
    ['pkce verifier', () => exchangeAuthorizationCode({ ...base, grantType: 'authorization_code_pkce', codeVerifier: 'V', clientAuthentication: 'credentials_in_body', clientSecret: '' }, 'C', transport), 'grant_type=authorization_code&code=C&client_id=cid&redirect_uri=https%3A%2F%2Fcb&code_verifier=V&audience=aud', false],
    ['client credentials', () => exchangeClientCredentials({ ...base, clientAuthentication: 'credentials_in_body' }, transport), 'grant_type=client_credentials&client_id=cid&client_secret=s%C3%A9&scope=s&audience=aud', false],
    ['password', () => exchangePasswordGrant({ ...base, clientAuthentication: 'credentials_in_body', username: 'u', clientSecret: '' }, transport), 'grant_type=password&client_id=cid&username=u&password=&scope=s&audience=aud', false],
    ['refresh', () => refreshAccessToken({ ...base, refreshToken: 'R', clientAuthentication: 'credentials_in_body' }, transport), 'grant_type=refresh_token&refresh_token=R&client_id=cid&client_secret=s%C3%A9&scope=s', false],
    ['basic header with empty client id keeps the id in the form', () => exchangeClientCredentials({ ...base, clientId: '', clientSecret: '' }, transport), 'grant_type=client_credentials&client_id=&scope=s&audience=aud', false],
  ])('%s', async (_n, run, body, basic) => {
    const sent = standIn({ ok: true, status: 200, body: '{"access_token":"A"}' });
    expect(await run()).toEqual({ access_token: 'A' });
    expect(sent[0].body).toBe(body);
    expect(sent[0]).toMatchObject({ method: 'POST', url: 'https://p/token', followRedirects: true, maxRedirects: 5 });
    expect(sent[0].requestId).toMatch(/^oauth2-token-1000000-\d+$/);
    expect(sent[0].headers['Content-Type']).toBe('application/x-www-form-urlencoded');
    expect(sent[0].headers['Accept']).toBe('application/json');
    expect(sent[0].headers['Authorization']).toBe(basic ? 'Basic ' + btoa('cid:s\u00c3\u00a9') : undefined);
  });

  it('two token requests in the same millisecond get distinct ids', async () => {
    const sent = standIn({ ok: true, status: 200, body: '{}' });
    await Promise.all([exchangeClientCredentials(base, transport), exchangeClientCredentials(base, transport)]);
    expect(sent[0].requestId).not.toBe(sent[1].requestId);
  });

  it.each([
    ['no token url', { ...base, tokenUrl: '' }, { ok: true, status: 200, body: '{}' }, { error: 'missing_token_url', error_description: 'Token URL is required' }],
    ['provider error JSON', base, { ok: true, status: 400, body: '{"error":"invalid_grant","error_description":"bad"}' }, { error: 'invalid_grant', error_description: 'bad' }],
    ['non-JSON error', base, { ok: true, status: 500, body: 'oops' }, { error: 'http_500', error_description: 'Token request failed with status 500' }],
    ['ok false', base, { ok: false, error: 'refused' }, { error: 'network_error', error_description: 'refused' }],
    ['thrown sender', base, new Error('down'), { error: 'network_error', error_description: 'down' }],
    ['2xx not JSON', base, { ok: true, status: 200, body: '<html>' }, { error: 'network_error' }],
  ])('failure as value: %s', async (_n, config, answer, want) => {
    standIn(answer);
    expect(await exchangeClientCredentials(config, transport)).toMatchObject(want);
  });

  it('refresh without a refresh token sends nothing', async () => {
    const sent = standIn({});
    expect(await refreshAccessToken(base, transport)).toEqual({ error: 'no_refresh_token', error_description: 'No refresh token available' });
    expect(sent).toHaveLength(0);
  });
});

describe('token state', () => {
  it.each([
    ['29 s ahead is expired', { expiresAt: Date.now() + 29_000 }, true],
    ['31 s ahead is fresh', { expiresAt: Date.now() + 31_000 }, false],
    ['no expiresAt never expires', {}, false],
  ])('%s', (_n, c, want) => expect(isTokenExpired(c)).toBe(want));

  it.each([
    [{ access_token: 'A', expires_in: 0 }, undefined],
    [{ access_token: 'A' }, undefined],
    [{ access_token: 'A', expires_in: 60 }, 60_000],
  ])('applyTokenResponse %j', (r, delta) => {
    const before = Date.now();
    const c = applyTokenResponse({ tokenType: 'MAC', refreshToken: 'old' }, r);
    expect(c.accessToken).toBe('A');
    expect(c.tokenType).toBe('MAC');
    expect(c.refreshToken).toBe('old');
    if (delta === undefined) expect(c.expiresAt).toBeUndefined();
    else expect(c.expiresAt! - before).toBeGreaterThanOrEqual(delta);
  });

  it.each([
    ['https://cb', { error: 'no_fragment', error_description: 'URL does not contain a fragment' }],
    ['https://cb#error=access_denied&error_description=no', { error: 'access_denied', error_description: 'no' }],
    ['https://cb#access_token=T&expires_in=30&scope=a+b', { access_token: 'T', token_type: 'Bearer', expires_in: 30, scope: 'a b' }],
  ])('implicit fragment %s', (u, want) => expect(parseImplicitRedirectFragment(u)).toEqual(want));
});

describe('sign-in flows', () => {
  it('authorization code: state checked, code exchanged', async () => {
    standIn({ ok: true, status: 200, body: '{"access_token":"A","refresh_token":"R","expires_in":3600}' });
    let kept: Record<string, unknown> = {};
    let asked = '';
    const result = await getNewAccessToken(
      { ...createDefaultOAuth2Config('authorization_code_pkce'), authorizationUrl: 'https://p/a', tokenUrl: 'https://p/t', clientId: 'c', state: 'typed' },
      (c) => (kept = c),
      async ({ authorizationUrl }) => {
        asked = authorizationUrl;
        return { code: 'C', state: new URL(authorizationUrl).searchParams.get('state') };
      },
      transport,
    );
    expect(result.ok).toBe(true);
    expect(kept.state).not.toBe('typed');
    expect(String(kept.codeVerifier)).toHaveLength(64);
    expect(new URL(asked).searchParams.get('code_challenge')).toHaveLength(43);
    if (result.ok) expect(result.config).toMatchObject({ accessToken: 'A', refreshToken: 'R', codeVerifier: kept.codeVerifier });
  });

  it.each([
    ['state mismatch', { code: 'C', state: 'other' }, STATE_MISMATCH_MESSAGE],
    ['provider error', { error: 'window_closed' }, 'window_closed: '],
    ['no code', 'SAME_STATE', 'No authorization code received from the provider'],
  ])('%s', async (_n, answer, message) => {
    standIn({ ok: true, status: 200, body: '{}' });
    const result = await getNewAccessToken({ ...createDefaultOAuth2Config(), authorizationUrl: 'https://p/a', tokenUrl: 'https://p/t' }, undefined, async ({ authorizationUrl }) =>
      answer === 'SAME_STATE' ? { code: null, state: new URL(authorizationUrl).searchParams.get('state') } : (answer as object),
      transport,
    );
    expect(result).toMatchObject({ ok: false, error: message });
  });

  it('implicit reads the state from the fragment', async () => {
    const result = await getNewAccessToken({ ...createDefaultOAuth2Config('implicit'), authorizationUrl: 'https://p/a' }, undefined, async ({ authorizationUrl }) => ({
      redirectUrl: `https://cb#access_token=T&state=${new URL(authorizationUrl).searchParams.get('state')}`,
    }), transport);
    expect(result).toMatchObject({ ok: true, config: { accessToken: 'T', tokenType: 'Bearer' } });
  });
});

describe('refresh before send', () => {
  const request = (config: object): Request => ({ id: 'r', name: 'r', method: 'GET', url: 'u', params: [], headers: [], body: { type: 'none' }, auth: { type: 'oauth2', oauth2Config: config } });
  it('refreshes an expired token on a copy and returns the new configuration', async () => {
    standIn({ ok: true, status: 200, body: '{"access_token":"NEW"}' });
    const original = request({ accessToken: 'OLD', refreshToken: 'R', tokenUrl: 'https://p/t', expiresAt: 1 });
    const out = await refreshOAuth2BeforeSend(original, transport);
    expect(out.oauth2Config?.accessToken).toBe('NEW');
    expect(out.request.auth?.oauth2Config?.accessToken).toBe('NEW');
    expect(original.auth?.oauth2Config?.accessToken).toBe('OLD');
  });
  it.each([
    ['not expired', { accessToken: 'OLD', refreshToken: 'R', tokenUrl: 'https://p/t' }, { ok: true, status: 200, body: '{"access_token":"NEW"}' }],
    ['no refresh token', { accessToken: 'OLD', tokenUrl: 'https://p/t', expiresAt: 1 }, { ok: true, status: 200, body: '{"access_token":"NEW"}' }],
    ['failed refresh', { accessToken: 'OLD', refreshToken: 'R', tokenUrl: 'https://p/t', expiresAt: 1 }, { ok: true, status: 400, body: '{}' }],
  ])('leaves the token when %s', async (_n, config, answer) => {
    standIn(answer);
    const out = await refreshOAuth2BeforeSend(request(config), transport);
    expect(out.oauth2Config).toBeNull();
    expect(out.request.auth?.oauth2Config?.accessToken).toBe('OLD');
  });
});
