// The send routine bound to a store: the core's routine with the store's settings, console and cookie
// jar, and the page's composer. Loaded apart from the first screen (composition brings the variable
// generators and auth); the services load it.
import type { Collection } from '../../model/types';
import { sendPreparedRequest, type SendDeps } from '../../request/send/sendPreparedRequest';
import type { Composer } from '../../request/send/composer';
import { consoleSinkFor, setCookiesFromResponse, type SendRoutine, type Services, type StoreAccess } from '../../store';

export { pageComposer } from './pageComposer';

/** What the core's send routine reads and writes, taken from a store. */
export function storeSendDeps(store: StoreAccess, bridge: SendDeps['bridge'], composer: Composer, collection: Collection | null = null): SendDeps {
  return {
    bridge,
    composer,
    settings: () => store.getState().settings,
    cookieJar: () => store.getState().cookieJar?.jarJSON,
    console: consoleSinkFor(store.dispatch),
    storeCookies: (url, setCookieHeaders) => void store.dispatch(setCookiesFromResponse({ url, setCookieHeaders })),
    collection,
  };
}

/** The send routine over `composerFor` (the composer of the store a send runs in). */
export function sendRoutine(services: Pick<Services, 'bridge'>, composerFor: (store: StoreAccess) => Composer): SendRoutine {
  return (store, request, environment, requestId, options = {}, collection = null) =>
    sendPreparedRequest(storeSendDeps(store, services.bridge, composerFor(store), collection), request, environment, requestId, options);
}
