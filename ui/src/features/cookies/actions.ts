// The jar's changes as the cookieJar slice's named actions.
import { clearAll, clearDomain, removeCookie, replaceCookieJarState, setCookie, setCookiesFromResponse } from '../../store';

type Dispatch = (action: unknown) => unknown;
type GetState = () => { cookieJar: { jarJSON: unknown } };

export function cookieCommands(dispatch: Dispatch, getState: GetState) {
  const current = () => getState().cookieJar.jarJSON;
  const put = (jarJSON: unknown) => dispatch(replaceCookieJarState({ jarJSON }));
  return {
    setCookie(cookie: string, url: string) {
      dispatch(setCookie({ cookie, url }));
    },
    setCookiesFromResponse(url: string, setCookieHeaders: string[]) {
      dispatch(setCookiesFromResponse({ url, setCookieHeaders }));
    },
    removeCookie(target: { domain: string; path?: string; name: string }) {
      dispatch(removeCookie(target));
    },
    clearDomain(domain: string) {
      dispatch(clearDomain({ domain }));
    },
    clearAll() {
      dispatch(clearAll());
    },
    put,
    current,
  };
}
