// @vitest-environment jsdom
import { Profiler, type ProfilerOnRenderCallback } from 'react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Provider } from 'react-redux';
import { openTab } from '../../store/slices/tabsSlice';
import { replaceCollectionsState } from '../../store/slices/collectionsSlice';
import { newCollection, newHttpRequest } from '../../model/defaults';
import type { AppStore } from '../../store/store';
import { configureComposer } from '../send/composer';
import { pageComposer } from '../send/pageComposer';
import { installSendService } from '../send/service';
import { TabArea } from './TabArea';
import { TabBar } from './TabBar';
import { testStore } from './testStore';

// Renders of the URL field: the wrapper runs whenever the URL bar itself renders.
const urlFieldRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('../variables', async (importOriginal) => {
  const real = await importOriginal<typeof import('../variables')>();
  function CountedField(props: Parameters<typeof real.VariableField>[0]) {
    if (props.ariaLabel === 'URL') urlFieldRenders.count++;
    return <real.VariableField {...props} />;
  }
  return { ...real, VariableField: CountedField };
});

vi.setConfig({ testTimeout: 30_000 });

let store: AppStore;
const sendRequest = vi.fn(async (p: { requestId: string }) => ({
  ok: true,
  status: 204,
  statusText: 'No Content',
  headers: { 'content-length': '0' },
  body: '',
  time: 1,
  size: 0,
  requestId: p.requestId,
}));

beforeAll(async () => {
  store = await testStore();
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollTo ??= function () {};
  (globalThis as { CSS?: unknown }).CSS ??= { escape: (s: string) => s.replace(/["\\]/g, '\\$&') };
  (window as unknown as { desktopAPI: unknown }).desktopAPI = { sendRequest, cancelRequest: vi.fn(async () => ({ ok: true })) };
  installSendService(store);
  configureComposer(pageComposer(() => store));
});
afterAll(() => {
  cleanup();
  configureComposer(null);
});

describe('a send redraws only what it changes', () => {
  it('leaves the tab bar, its closed dialogs and the URL bar alone, and the button reads Send again', async () => {
    const saved = newHttpRequest({ id: 'r1', name: 'Saved', url: 'http://127.0.0.1:1/x', headers: [{ id: 'h', key: 'X-A', value: '1', enabled: true }] });
    act(() => {
      store.dispatch(replaceCollectionsState({ collections: [newCollection('ws-default', { id: 'c1', name: 'Col', requests: [saved] })] }));
      store.dispatch(openTab(saved));
      store.dispatch(openTab(newHttpRequest({ id: 'r2', name: 'Other', url: 'http://127.0.0.1:1/y' })));
    });
    const tabBarCommits: string[] = [];
    const onRender: ProfilerOnRenderCallback = (_id, phase) => tabBarCommits.push(phase);
    render(
      <Provider store={store}>
        <Profiler id="tab-bar" onRender={onRender}>
          <TabBar />
        </Profiler>
        <TabArea />
      </Provider>,
    );
    const button = screen.getAllByRole('button', { name: 'Send' }).find((b) => b.closest('[data-tab-view]:not([hidden])'))!;
    // The first send may store the automatic headers and history; the second is the steady state.
    for (let i = 0; i < 2; i++) {
      tabBarCommits.length = 0;
      urlFieldRenders.count = 0;
      const before = sendRequest.mock.calls.length;
      let loadingAtClick = false;
      await act(async () => {
        fireEvent.click(button);
        loadingAtClick = store.getState().tabs.tabsById[store.getState().tabs.activeTabId!]?.loading === true;
        await vi.waitFor(() => expect(store.getState().tabs.tabsById[store.getState().tabs.activeTabId!]?.loading).toBe(false));
      });
      expect(sendRequest.mock.calls.length).toBe(before + 1);
      expect(loadingAtClick).toBe(true);
      expect(button.textContent).toBe('Send');
      if (i === 1) {
        expect(tabBarCommits).toEqual([]);
        expect(urlFieldRenders.count).toBe(0);
      }
    }
    expect(store.getState().tabs.tabsById[store.getState().tabs.activeTabId!]?.response).toMatchObject({ status: 204 });
  });
});
