// Entry of the large-body benchmark's node bundle: the page's cookie jar code.
export { cookieStringFor, cookiesOf, jarFrom, storeResponseCookies } from '../ui/src/model/cookieJar';
