// What the thunks reach outside the store, handed in once when the store is built (the thunk
// middleware's extra argument). The application builds the real ones; a test builds its own.
import type { Dispatch, ThunkAction, UnknownAction } from '@reduxjs/toolkit';
import type { Collection, Environment, Request } from '../model/types';
import type { DesktopAPI } from '../bridge/desktopApi';
import type { KeychainBridge } from '../bridge/keychainBridge';
import type { Random } from '../request/variables/random';
import type { PreparedResult, SendDeps, SendOptions, sendPreparedRequest } from '../request/send/sendPreparedRequest';
import type { Composer } from '../request/send/composer';
import type { OAuth2Transport } from '../request/auth/oauth2';
import type { RootState } from './rootReducer';
import { addLog, consoleSinkFor } from './slices/consoleSlice';
import { setCookiesFromResponse } from './slices/cookieJarSlice';

export interface StoreAccess {
  getState(): RootState;
  dispatch: Dispatch;
}

/** The shared send routine (a single send and the collection runner): never throws. */
export type SendRoutine = typeof sendPreparedRequest;

/** The test step of a single send: the request's test script run against the response. */
export type TestScriptRunner = (input: {
  request: Request;
  response: PreparedResult['response'];
  environment: Record<string, string>;
  collectionVariables: Record<string, string>;
}) => Promise<unknown>;

export interface Clock {
  now(): number;
}

export interface Services {
  bridge: DesktopAPI;
  send: SendRoutine;
  /** Composition and auth bound to a store: its settings, global variables, vault and open tabs (at once once loaded). */
  compose(store: StoreAccess): Composer | Promise<Composer>;
  runTestScript: TestScriptRunner;
  /** The value of a vault secret, or null when it cannot be read. */
  readVaultSecret(name: string): Promise<string | null>;
  keychain: KeychainBridge;
  random: Random;
  clock: Clock;
}

type ServiceThunk<R> = ThunkAction<R, RootState, Services, UnknownAction>;

/** What the send routine reads and writes, taken from a store: its settings, console and cookie jar. */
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

/** The send routine for callers outside a tab (the collection runner). */
export const sendPrepared =
  (request: Request, environment: Environment | null, requestId: string, options: SendOptions = {}, collection: Collection | null = null): ServiceThunk<Promise<PreparedResult>> =>
  async (dispatch, getState, services) => {
    const store = { getState, dispatch };
    return services.send(storeSendDeps(store, services.bridge, await services.compose(store), collection), request, environment, requestId, options);
  };

/** The composer bound to this store (a GraphQL endpoint, the runner's URLs, a saved example's URL). */
export const storeComposer = (): ServiceThunk<Promise<Composer>> => async (dispatch, getState, services) => services.compose({ getState, dispatch });

/** The services of this store, for a screen that calls one of them itself. */
export const storeServices = (): ServiceThunk<Services> => (_dispatch, _getState, services) => services;

/** OAuth 2.0 token requests: sent through the bridge, written to the console, timed by the clock. */
export function oauth2Transport(store: Pick<StoreAccess, 'dispatch'>, services: Pick<Services, 'bridge' | 'clock'>): OAuth2Transport {
  return {
    send: (payload) => services.bridge.sendRequest(payload),
    log: (level, message, details) => void store.dispatch(addLog({ level, message, ...(details as object) })),
    now: () => services.clock.now(),
  };
}
