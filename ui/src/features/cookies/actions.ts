// Jar changes dispatched as a whole new serialised jar.
import { replaceCookieJarState } from '../../store';
import * as jar from './jar';

type Dispatch = (action: unknown) => unknown;
type GetState = () => { cookieJar: { jarJSON: unknown } };

export function cookieCommands(dispatch: Dispatch, getState: GetState) {
  const current = () => getState().cookieJar.jarJSON;
  const put = (jarJSON: unknown) => dispatch(replaceCookieJarState({ jarJSON }));
  return {
    setCookie(cookie: string, url: string) {
      put(jar.setCookie(current(), cookie, url));
    },
    removeCookie(target: { domain: string; path?: string; name: string }) {
      put(jar.removeCookie(current(), target));
    },
    clearDomain(domain: string) {
      put(jar.clearDomain(current(), domain));
    },
    clearAll() {
      put(jar.clearAll());
    },
    put,
    current,
  };
}
