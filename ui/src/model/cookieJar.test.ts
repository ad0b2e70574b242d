import { describe, expect, it } from 'vitest';
import toughCookie from 'tough-cookie';
import reducer, * as slice from '../store/slices/cookieJarSlice';
import { cookieStringFor, cookiesOf, type SerializedJar } from './cookieJar';

const { CookieJar } = toughCookie;

// A jar parsed afresh from a copy of the stored form (as after a restart): the reference the cached
// live jar must agree with.
const fresh = (json: unknown) => CookieJar.deserializeSync(JSON.parse(JSON.stringify(json)));
const URLS = ['https://a.example.com/', 'https://www.a.example.com/p1/x', 'http://b.example.org/', 'https://c.b.example.org/q', 'http://localhost/'];

type Step = Parameters<typeof reducer>[1];
const steps: Step[] = [
  slice.setCookiesFromResponse({ url: 'https://www.a.example.com/p1', setCookieHeaders: ['s=1; Secure', 'h=2; Domain=a.example.com; Path=/p1', 'o=3'] }),
  slice.setCookiesFromResponse({ url: 'http://b.example.org/', setCookieHeaders: ['b=1; Domain=b.example.org', 'bb=2'] }),
  slice.setCookie({ cookie: 'l=1', url: 'http://localhost/' }),
  slice.setCookiesFromResponse({ url: 'https://www.a.example.com/p1', setCookieHeaders: ['o=changed', 'h=22; Domain=a.example.com; Path=/p1'] }),
  slice.setCookiesFromResponse({ url: 'http://c.b.example.org/', setCookieHeaders: ['c=1; Domain=c.b.example.org'] }),
  slice.setCookiesFromResponse({ url: 'https://www.a.example.com/', setCookieHeaders: ['gone=1', 'gone=; Max-Age=0'] }),
  slice.removeCookie({ domain: 'b.example.org', name: 'bb' }),
  slice.setCookiesFromResponse({ url: 'http://b.example.org/', setCookieHeaders: ['late=1'] }),
  slice.clearDomain({ domain: 'c.b.example.org' }),
  slice.setCookiesFromResponse({ url: 'http://localhost/', setCookieHeaders: ['l=2', 'm=3'] }),
];

function expectSameAsFresh(state: { jarJSON: unknown }) {
  // The stored form is what the jar's own serialiser writes for it (before a lookup touches its cookies).
  expect((state.jarJSON as SerializedJar).cookies).toEqual((fresh(state.jarJSON).serializeSync() as unknown as SerializedJar).cookies);
  const ref = fresh(state.jarJSON);
  for (const url of URLS) expect(cookieStringFor(state.jarJSON, url), url).toBe(ref.getCookieStringSync(url));
}

describe('the cached live jar', () => {
  it('gives the Cookie header and stored form of a freshly parsed jar after every change', () => {
    let state = reducer(undefined, { type: 'init' });
    for (const step of steps) {
      state = reducer(state, step);
      expectSameAsFresh(state);
      // Reading again (the header built twice, as a send and a retry do) changes nothing.
      expectSameAsFresh(state);
    }
    expect(cookiesOf(state.jarJSON).map((c) => c.key).sort()).toEqual(['b', 'h', 'l', 'late', 'm', 'o', 's']);
  });

  it('starts again from a stored form it did not write (loaded from storage or replaced)', () => {
    let state = reducer(undefined, { type: 'init' });
    for (const step of steps.slice(0, 4)) state = reducer(state, step);
    const written = state;
    state = reducer(state, slice.replaceCookieJarState({ jarJSON: JSON.parse(JSON.stringify(state.jarJSON)) }));
    expectSameAsFresh(state);
    for (const step of steps.slice(4)) {
      state = reducer(state, step);
      expectSameAsFresh(state);
    }
    // An older state handed in again (undo, replay) is its own jar, not the cache's newer one.
    const again = reducer(written, slice.setCookie({ cookie: 'z=1', url: 'http://localhost/' }));
    expect(cookieStringFor(again.jarJSON, 'http://localhost/')).toBe('l=1; z=1');
    expectSameAsFresh(again);
    expect(cookieStringFor(state.jarJSON, 'http://localhost/')).toBe('l=2; m=3');
  });

  it('leaves the stored form untouched when a read meets an expired cookie', () => {
    let state = reducer(undefined, { type: 'init' });
    state = reducer(state, slice.setCookiesFromResponse({ url: 'http://localhost/', setCookieHeaders: ['a=1', 'old=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT'] }));
    const before = JSON.stringify(state.jarJSON);
    expect(cookieStringFor(state.jarJSON, 'http://localhost/')).toBe('a=1');
    state = reducer(state, slice.setCookiesFromResponse({ url: 'http://localhost/', setCookieHeaders: ['b=2'] }));
    expect(cookiesOf(state.jarJSON).map((c) => c.key)).toEqual(['a', 'old', 'b']);
    expect(JSON.parse(before).cookies).toEqual(cookiesOf(state.jarJSON).slice(0, 2));
    expectSameAsFresh(state);
  });
});
