import { createSlice, original, type PayloadAction } from '@reduxjs/toolkit';
import * as jar from '../../model/cookieJar';

// The jar itself (parsing and matching Set-Cookie texts) is tough-cookie's; this slice holds its
// serialised form so that it is stored with the settings row, and is its source of truth. Every reducer
// changes the live jar cached for that form (parsed afresh when the form is not the one the cache was
// made for) and stores the new form; the cache is derived data, never read back into the state.
export interface CookieJarState {
  jarJSON: unknown | null;
}

export const initialCookieJarState: CookieJarState = { jarJSON: null };

// The stored form as it was, not Immer's draft of it: the jar parsed from it is cached by identity.
const stored = (state: CookieJarState) => (original(state) ?? state).jarJSON;

const texts = (v: string | readonly string[] | null | undefined): string[] =>
  (Array.isArray(v) ? v : [v]).filter((t): t is string => typeof t === 'string' && t !== '');

const cookieJarSlice = createSlice({
  name: 'cookieJar',
  initialState: initialCookieJarState,
  reducers: {
    replaceCookieJarState(_state, action: PayloadAction<{ jarJSON?: unknown } | null | undefined>) {
      return { jarJSON: action.payload?.jarJSON ?? null };
    },
    /** Each Set-Cookie text stored for the URL (refused ones are logged and skipped). */
    setCookiesFromResponse(state, action: PayloadAction<{ url: string; setCookieHeaders: string | readonly string[] | null | undefined }>) {
      return { jarJSON: jar.setCookiesFromResponse(stored(state), action.payload.url, texts(action.payload.setCookieHeaders)) };
    },
    /** One Set-Cookie text or stored cookie object for the URL. */
    setCookie(state, action: PayloadAction<{ cookie: string | jar.StoredCookie; url: string }>) {
      return { jarJSON: jar.setCookie(stored(state), action.payload.cookie, action.payload.url) };
    },
    removeCookie(state, action: PayloadAction<{ domain: string; path?: string; name: string }>) {
      return { jarJSON: jar.removeCookie(stored(state), action.payload) };
    },
    /** The domain's cookies and its subdomains'. */
    clearDomain(state, action: PayloadAction<{ domain: string }>) {
      return { jarJSON: jar.clearDomain(stored(state), action.payload.domain) };
    },
    clearAll() {
      return { jarJSON: jar.clearAll() };
    },
  },
});

export const { replaceCookieJarState, setCookiesFromResponse, setCookie, removeCookie, clearDomain, clearAll } = cookieJarSlice.actions;
export default cookieJarSlice.reducer;
