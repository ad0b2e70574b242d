import { describe, expect, it } from 'vitest';
import { pageComposer } from './pageComposer';
import { fakeServices } from '../../store/services.test-support';
import type { Auth, Request } from '../../model/types';

const request = (auth?: Auth): Request => ({ id: 'r', name: 'R', method: 'GET', url: 'http://h/', params: [], headers: [], body: { type: 'none' }, auth } as Request);

describe('the steps a send may skip', () => {
  const composer = (unlocked: boolean) =>
    pageComposer({ getState: () => ({ vault: { isUnlocked: unlocked, secrets: [] }, settings: {} }), dispatch: () => undefined } as never, fakeServices());
  it.each([
    { say: 'no auth', auth: undefined, keychain: false, refresh: false },
    { say: 'a plain bearer token', auth: { type: 'bearer', bearer: { token: 'abc' } }, keychain: false, refresh: false },
    { say: 'a keychain reference', auth: { type: 'bearer', bearer: { token: '{{keychain:tok}}' } }, keychain: true, refresh: false },
    { say: 'a nested reference', auth: { type: 'oauth2', oauth2Config: { clientSecret: '{{keychain:s}}' } }, keychain: true, refresh: false },
    { say: 'OAuth 2.0 without references', auth: { type: 'oauth2', oauth2Config: { accessToken: 'x' } }, keychain: false, refresh: false },
    { say: 'an expired OAuth 2.0 token with a refresh token', auth: { type: 'oauth2', oauth2Config: { accessToken: 'x', refreshToken: 'r', expiresAt: 1 } }, keychain: false, refresh: true },
    { say: 'an expired OAuth 2.0 token without one', auth: { type: 'oauth2', oauth2Config: { accessToken: 'x', expiresAt: 1 } }, keychain: false, refresh: false },
    { say: 'an OAuth 2.0 token not yet expiring', auth: { type: 'oauth2', oauth2Config: { accessToken: 'x', refreshToken: 'r', expiresAt: Date.now() + 3_600_000 } }, keychain: false, refresh: false },
  ])('$say', ({ auth, keychain, refresh }) => {
    const c = composer(false);
    expect(c.mayResolveKeychainReferences!(request(auth as Auth))).toBe(keychain);
    expect(c.mayRefreshBeforeSend!(request(auth as Auth))).toBe(refresh);
  });
  it('the vault only while unlocked', () => {
    expect(composer(false).mayResolveVaultReferences!(request())).toBe(false);
    expect(composer(true).mayResolveVaultReferences!(request())).toBe(true);
  });
});
