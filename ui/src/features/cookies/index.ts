export {
  cookieStringFor,
  storeResponseCookies,
  setCookiesFromResponse,
  setCookie,
  removeCookie,
  clearDomain,
  clearAll,
  cookiesOf,
  parseSetCookie,
  type StoredCookie,
  type SerializedJar,
} from './jar';
export { cookieEditText, applyCookieEdit, addCookieText } from './editText';
export { cookieCommands } from './actions';
