import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createAppStore, openTabNew } from '../../store';
import type { Auth } from '../../model/types';
import { createServices, preloadServices } from '../../app/services';
import { sendRequestInTab } from './sendRequest';

// The native call must start in the same turn as the Send action: anything awaited first lets the
// page redraw "Loading" before the request has left.
function setUp(auth: Auth, headers = [{ id: 'h1', key: 'X-One', value: '1', enabled: true }]) {
  const sendRequest = vi.fn(async (p: any) => ({ ok: true, status: 204, statusText: 'No Content', headers: {}, body: '', time: 1, size: 0, requestId: p.requestId }));
  const services = createServices({ bridge: { sendRequest, cancelRequest: vi.fn(async () => ({ ok: true })) } as never });
  const store = createAppStore({ settings: { requestTimeout: 0 } as never }, { services });
  store.dispatch(openTabNew({ id: 'req', name: 'R', method: 'GET', url: 'http://127.0.0.1:1/a?q=1', params: [], headers, body: { type: 'none' }, auth }));
  return { store, tabId: store.getState().tabs.activeTabId!, sendRequest };
}

beforeAll(() => preloadServices());

describe('the native send starts at once', () => {
  it.each<[string, Auth, Record<string, string>]>([
    ['no auth', { type: 'none' }, {}],
    ['basic', { type: 'basic', basic: { username: 'u', password: 'p' } }, { Authorization: 'Basic ' + btoa('u:p') }],
    ['bearer', { type: 'bearer', bearer: { token: 't' } }, { Authorization: 'Bearer t' }],
    ['api key header', { type: 'apikey', apikey: { key: 'X-Key', value: 'k', addTo: 'header' } }, { 'X-Key': 'k' }],
    ['oauth2 with a token', { type: 'oauth2', oauth2Config: { accessToken: 'AT', tokenType: 'Bearer', headerPrefix: '' } } as Auth, { Authorization: 'Bearer AT' }],
  ])('%s: the bridge is called before dispatch returns, headers in order', async (_n, auth, authHeaders) => {
    const { store, tabId, sendRequest } = setUp(auth);
    const done = store.dispatch(sendRequestInTab(tabId));
    expect(sendRequest).toHaveBeenCalledTimes(1);
    const headers = sendRequest.mock.calls[0][0].headers as Record<string, string>;
    const own = Object.keys(headers).filter((k) => k === 'X-One' || k in authHeaders);
    expect(own).toEqual(['X-One', ...Object.keys(authHeaders)]);
    expect(headers).toMatchObject({ 'X-One': '1', ...authHeaders });
    await done;
    expect(store.getState().tabs.tabsById[tabId]).toMatchObject({ loading: false, response: { status: 204 } });
  });

  it('OAuth 1.0 still signs before the send (awaited), with the same header', async () => {
    const { store, tabId, sendRequest } = setUp({ type: 'oauth1', oauth1: { consumerKey: 'c', consumerSecret: 's', accessToken: '', tokenSecret: '' } } as Auth);
    await store.dispatch(sendRequestInTab(tabId));
    expect(sendRequest).toHaveBeenCalledTimes(1);
    expect(sendRequest.mock.calls[0][0].headers.Authorization).toMatch(/^OAuth oauth_consumer_key="c", oauth_nonce="[0-9a-f]{32}", oauth_signature_method="HMAC-SHA1"/);
  });

  it('a Basic credential that cannot be encoded still ends the send with its message, nothing sent', async () => {
    const { store, tabId, sendRequest } = setUp({ type: 'basic', basic: { username: '€', password: '' } });
    await store.dispatch(sendRequestInTab(tabId));
    expect(sendRequest).not.toHaveBeenCalled();
    expect(store.getState().tabs.tabsById[tabId]?.error).toBeTruthy();
  });
});
