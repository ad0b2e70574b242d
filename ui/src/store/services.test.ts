import { describe, expect, it, vi } from 'vitest';
import { createAppStore, openTabNew, sendPrepared, storeComposer, storeServices } from '.';
import { sendRequestInTab } from '../features/send';
import { fakeServices } from './services.test-support';
import { newHttpRequest } from '../model/defaults';

describe('a store built with its own services', () => {
  it('hands them to its thunks, and only them', async () => {
    const composer = { buildRequestUrl: () => new URL('http://127.0.0.1:1/') } as never;
    const send = vi.fn(async () => ({ response: { status: 204, statusText: 'No Content', headers: {}, body: '', time: 1, size: 0 }, autoHeaders: {} }));
    const services = fakeServices({ send: send as never, compose: () => composer });
    const store = createAppStore(undefined, { services });
    expect(store.dispatch(storeServices())).toBe(services);
    expect(await store.dispatch(storeComposer())).toBe(composer);

    store.dispatch(openTabNew(newHttpRequest({ id: 'r', url: 'http://127.0.0.1:1/' })));
    const tabId = store.getState().tabs.activeTabId!;
    await store.dispatch(sendRequestInTab(tabId));
    expect(send).toHaveBeenCalledTimes(1);
    expect((send.mock.calls[0] as unknown[])[3]).toBe(tabId);
    expect(store.getState().tabs.tabsById[tabId]).toMatchObject({ loading: false, response: { status: 204 } });

    await store.dispatch(sendPrepared(newHttpRequest({ id: 'q' }), null, 'q'));
    expect(send).toHaveBeenCalledTimes(2);
    // A second store keeps to its own services.
    const other = createAppStore(undefined, { services: fakeServices() });
    expect(other.dispatch(storeServices())).not.toBe(services);
  });

  it('a store built without services says so when a thunk asks for one', async () => {
    const store = createAppStore();
    await expect(store.dispatch(storeComposer())).rejects.toThrow('built without services');
  });
});
