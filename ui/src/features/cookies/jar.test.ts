import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearAll,
  clearDomain,
  cookieStringFor,
  cookiesOf,
  removeCookie,
  setCookie,
  setCookiesFromResponse,
  storeResponseCookies,
} from './jar';
import { applyCookieEdit, cookieEditText } from './editText';

afterEach(() => vi.restoreAllMocks());

const names = (json: unknown) => cookiesOf(json).map((c) => `${c.key}@${c.domain}`).sort();

describe('storing and sending', () => {
  it.each([
    ['host-only cookie goes back to the same host only', 'http://a.example.com/', 'x=1', 'http://a.example.com/p', 'x=1'],
    ['host-only cookie is not sent to a subdomain', 'http://example.com/', 'x=1', 'http://a.example.com/', ''],
    ['domain cookie goes to subdomains', 'http://example.com/', 'x=1; Domain=example.com', 'http://a.example.com/', 'x=1'],
    ['path is respected', 'http://example.com/', 'x=1; Path=/api', 'http://example.com/other', ''],
    ['path prefix matches', 'http://example.com/', 'x=1; Path=/api', 'http://example.com/api/v1', 'x=1'],
    ['Secure cookie is not sent over http', 'https://example.com/', 'x=1; Secure', 'http://example.com/', ''],
    ['Secure cookie is sent over https', 'https://example.com/', 'x=1; Secure', 'https://example.com/', 'x=1'],
    ['expired cookie is not sent', 'http://example.com/', 'x=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT', 'http://example.com/', ''],
    ['Max-Age=0 is not sent', 'http://example.com/', 'x=1; Max-Age=0', 'http://example.com/', ''],
    ['foreign Domain is refused', 'http://example.com/', 'x=1; Domain=other.com', 'http://other.com/', ''],
    ['public suffix Domain is refused', 'http://a.co.uk/', 'x=1; Domain=co.uk', 'http://a.co.uk/', ''],
    ['loopback host keeps its cookie across ports', 'http://127.0.0.1:8080/', 'x=1', 'http://127.0.0.1:9090/', 'x=1'],
  ])('%s', (_name, from, text, to, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const json = setCookiesFromResponse(null, from, [text]);
    expect(cookieStringFor(json, to)).toBe(expected);
  });

  it('logs a refused cookie and still stores the others', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const json = setCookiesFromResponse(null, 'http://example.com/', ['a=1; Domain=evil.com', 'b=2']);
    expect(cookieStringFor(json, 'http://example.com/')).toBe('b=2');
    expect(err.mock.calls[0][0]).toMatch(/^Failed to set cookie from response for http:\/\/example.com\/: /);
    setCookie(json, 'c=1; Domain=evil.com', 'http://example.com/');
    expect(err.mock.calls[1][0]).toMatch(/^Failed to set cookie for http:\/\/example.com\/: /);
  });

  it('an unreadable jar becomes an empty one, logged', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const json = setCookie({ cookies: 'nonsense', version: 1 }, 'a=1', 'http://x.com/');
    expect(names(json)).toEqual(['a@x.com']);
    expect(err.mock.calls[0][0]).toMatch(/^Failed to deserialize CookieJar from JSON: /);
  });

  it('stores each hop’s cookies for its own URL and the final ones for the final URL', () => {
    const json = storeResponseCookies(
      null,
      {
        finalUrl: 'http://localhost:9000/end',
        headers: { 'set-cookie': ['final=1', ''] },
        redirectCookies: [{ url: 'http://127.0.0.1:8000/start', cookies: ['hop=1'] }, { cookies: ['nourl=1'] }],
      },
      'http://127.0.0.1:8000/start',
    );
    expect(names(json)).toEqual(['final@localhost', 'hop@127.0.0.1', 'nourl@127.0.0.1']);
    expect(cookieStringFor(json, 'http://localhost:9000/')).toBe('final=1');
    expect(storeResponseCookies(json, { headers: {} }, 'http://x/')).toBeNull();
  });

  it('keeps cookies between a change and the next read (cached jar is not shared with old states)', () => {
    const one = setCookie(null, 'a=1', 'http://x.com/');
    const two = setCookie(one, 'b=2', 'http://x.com/');
    expect(cookieStringFor(one, 'http://x.com/')).toBe('a=1');
    expect(cookieStringFor(two, 'http://x.com/')).toBe('a=1; b=2');
  });
});

describe('removing', () => {
  const base = () => {
    let j: unknown = null;
    for (const [u, c] of [
      ['http://example.com/', 'a=1; Domain=example.com'],
      ['http://sub.example.com/', 'b=1'],
      ['http://notexample.com/', 'c=1'],
      ['http://example.com/', 'd=1; Path=/p'],
      ['http://example.com/', 'd=2; Expires=Wed, 01 Jan 2031 00:00:00 GMT'],
    ] as const)
      j = setCookie(j, c, u);
    return j;
  };

  it('clearDomain stops at label boundaries', () => {
    expect(names(clearDomain(base(), '.Example.com'))).toEqual(['c@notexample.com']);
  });

  it.each([
    [{ domain: 'EXAMPLE.com', name: 'd', path: '/p' }, ['a@example.com', 'b@sub.example.com', 'c@notexample.com', 'd@example.com']],
    [{ domain: 'example.com', name: 'd' }, ['a@example.com', 'b@sub.example.com', 'c@notexample.com']],
    [{ domain: 'example.com', name: 'b' }, ['a@example.com', 'b@sub.example.com', 'c@notexample.com', 'd@example.com', 'd@example.com']],
  ])('removeCookie %j', (target, left) => {
    expect(names(removeCookie(base(), target))).toEqual(left);
  });

  it('kept cookies keep expiry, creation and host-only', () => {
    const before = cookiesOf(base());
    const after = cookiesOf(clearDomain(base(), 'notexample.com'));
    const pick = (list: typeof before) => list.filter((c) => c.domain !== 'notexample.com').map(({ lastAccessed, ...c }) => c);
    expect(pick(after).map((c) => [c.key, c.expires, c.hostOnly])).toEqual(pick(before).map((c) => [c.key, c.expires, c.hostOnly]));
    expect(after.find((c) => c.key === 'd' && c.expires)?.expires).toBe('2031-01-01T00:00:00.000Z');
  });

  it('clearAll leaves an empty jar', () => {
    expect(cookiesOf(clearAll())).toEqual([]);
  });
});

describe('editing', () => {
  const jarWith = (text: string, url = 'https://example.com/') => setCookie(null, text, url);

  it('writes the stored cookie as a Set-Cookie text; host-only has no Domain', () => {
    const host = cookiesOf(jarWith('a=1; Path=/; Secure; HttpOnly; SameSite=Lax; Expires=Wed, 01 Jan 2031 00:00:00 GMT'))[0];
    expect(cookieEditText(host)).toBe('a=1; Path=/; Expires=Wed, 01 Jan 2031 00:00:00 GMT; Secure; HttpOnly; SameSite=lax');
    const dom = cookiesOf(jarWith('b=2; Domain=example.com; Max-Age=60'))[0];
    expect(cookieEditText(dom)).toMatch(/^b=2; Path=\/; Max-Age=60; Domain=example.com$/);
  });

  it('an edit keeps Expires and keeps a host-only cookie host-only', () => {
    const json = jarWith('a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT');
    const old = cookiesOf(json)[0];
    const text = cookieEditText(old).replace('a=1', 'a=2');
    const result = applyCookieEdit(json, old, text);
    expect(result.ok).toBe(true);
    const now = cookiesOf(result.ok ? result.jarJSON : null);
    expect(now).toHaveLength(1);
    expect(now[0]).toMatchObject({ key: 'a', value: '2', hostOnly: true, expires: '2031-01-01T00:00:00.000Z' });
  });

  it.each([['not a cookie'], ['x=1; Domain=other.org'], ['   ']])('a refused text %j keeps the old cookie', (text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const json = jarWith('a=1');
    const result = applyCookieEdit(json, cookiesOf(json)[0], text);
    expect(result.ok).toBe(false);
    expect(cookieStringFor(json, 'https://example.com/')).toBe('a=1');
  });
});

describe('the cookieJar slice', () => {
  it('its named reducers change the stored jar as the jar functions do', async () => {
    const { default: reduce, setCookiesFromResponse: fromResponse, setCookie: set, removeCookie: remove, clearDomain: clear, clearAll: all, replaceCookieJarState } =
      await import('../../store/slices/cookieJarSlice');
    let state = reduce(undefined, { type: 'init' });
    expect(state.jarJSON).toBeNull();
    state = reduce(state, fromResponse({ url: 'http://a.example.com/', setCookieHeaders: ['x=1', '', 'y=2; Domain=example.com', 'z=3; Domain=other.org'] }));
    expect(names(state.jarJSON)).toEqual(['x@a.example.com', 'y@example.com']);
    state = reduce(state, fromResponse({ url: 'http://b.example.com/', setCookieHeaders: 'w=4' }));
    state = reduce(state, set({ cookie: 's=1; Secure', url: 'https://example.com/' }));
    expect(cookieStringFor(state.jarJSON, 'https://example.com/')).toBe('y=2; s=1');
    state = reduce(state, remove({ domain: 'example.com', path: '/', name: 'y' }));
    expect(names(state.jarJSON)).toEqual(['s@example.com', 'w@b.example.com', 'x@a.example.com']);
    state = reduce(state, clear({ domain: 'b.example.com' }));
    expect(names(state.jarJSON)).toEqual(['s@example.com', 'x@a.example.com']);
    state = reduce(state, all());
    expect(cookiesOf(state.jarJSON)).toEqual([]);
    expect(reduce(state, replaceCookieJarState(undefined)).jarJSON).toBeNull();
  });
});
