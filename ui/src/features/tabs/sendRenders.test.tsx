// @vitest-environment jsdom
import { Profiler, type ProfilerOnRenderCallback } from 'react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { openTab } from '../../store/slices/tabsSlice';
import { replaceCollectionsState } from '../../store/slices/collectionsSlice';
import { newCollection, newHttpRequest } from '../../model/defaults';
import type { AppStore } from '../../store/store';
import { TabArea } from './TabArea';
import { TabBar } from './TabBar';
import { testStore } from './tabs.test-support';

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

// Renders of the response's sub-tab strip and of the request's key-value tables.
const stripRenders = vi.hoisted(() => ({ count: 0, tables: 0 }));
vi.mock('../../components/Tabs', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../components/Tabs')>();
  function CountedTabs(props: Parameters<typeof real.Tabs>[0]) {
    if (props.ariaLabel === 'Response sections') stripRenders.count++;
    return <real.Tabs {...props} />;
  }
  return { ...real, Tabs: CountedTabs };
});
vi.mock('../../components/KeyValueTable', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../components/KeyValueTable')>();
  function CountedTable(props: Parameters<typeof real.KeyValueTable>[0]) {
    stripRenders.tables++;
    return <real.KeyValueTable {...props} />;
  }
  return { ...real, KeyValueTable: CountedTable };
});

// Renders of the response's body panel while its tab is loading (the pane is only hidden then).
const bodyRenders = vi.hoisted(() => ({ whileLoading: 0 }));
vi.mock('../response/BodyPanel', async (importOriginal) => {
  const real = await importOriginal<typeof import('../response/BodyPanel')>();
  function CountedBody(props: Parameters<typeof real.BodyPanel>[0]) {
    if (store.getState().tabs.tabsById[props.tabId]?.loading) bodyRenders.whileLoading++;
    return <real.BodyPanel {...props} />;
  }
  return { ...real, BodyPanel: CountedBody };
});

vi.setConfig({ testTimeout: 30_000 });

let store: AppStore;
// A body-less answer comes from the engine as empty bytes.
let answerBody: unknown = '';
const sendRequest = vi.fn(async (p: { requestId: string }) => ({
  ok: true,
  status: 204,
  statusText: 'No Content',
  headers: { 'content-length': '0', date: String(Math.random()) },
  body: answerBody,
  time: 1,
  size: 0,
  requestId: p.requestId,
}));

beforeAll(async () => {
  store = await testStore({ bridge: { sendRequest, cancelRequest: vi.fn(async () => ({ ok: true })) } as never });
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollTo ??= function () {};
  (globalThis as { CSS?: unknown }).CSS ??= { escape: (s: string) => s.replace(/["\\]/g, '\\$&') };
});
afterAll(() => {
  cleanup();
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

describe('a send of a stored request redraws the response pane and the button only', () => {
  it('keeps the tab bar, the request tables, the sub-tab strip and the body while loading; one commit applies the answer; the pane of a body-less answer stays', async () => {
    answerBody = { type: 'base64', data: '' };
    const saved = newHttpRequest({
      id: 's1',
      name: 'Stored',
      url: 'http://127.0.0.1:1/s',
      params: [{ id: 'p', key: 'a', value: '1', enabled: true }],
      headers: [{ id: 'h', key: 'X-A', value: '1', enabled: true }],
    });
    act(() => {
      store.dispatch(replaceCollectionsState({ collections: [newCollection('ws-default', { id: 'c2', name: 'Col2', requests: [saved] })] }));
      store.dispatch(openTab(saved));
    });
    const tabId = store.getState().tabs.activeTabId!;
    const tabBarCommits: string[] = [];
    const areaCommits: number[] = [];
    let answered = false;
    render(
      <Provider store={store}>
        <Profiler id="tab-bar" onRender={(_id, phase) => tabBarCommits.push(phase)}>
          <TabBar />
        </Profiler>
        <Profiler id="area" onRender={() => answered && areaCommits.push(1)}>
          <TabArea />
        </Profiler>
      </Provider>,
    );
    const view = () => document.querySelector(`[data-tab-view="${tabId}"]`)!;
    const button = () => within(view() as HTMLElement).getByRole('button', { name: /^(Send|Cancel)$/ });
    const dirtySeen: boolean[] = [];
    const unsubscribe = store.subscribe(() => dirtySeen.push(store.getState().tabs.tabsById[tabId]?.isDirty ?? false));
    let pane: Element | null = null;
    for (let i = 0; i < 3; i++) {
      tabBarCommits.length = 0;
      areaCommits.length = 0;
      stripRenders.count = 0;
      stripRenders.tables = 0;
      bodyRenders.whileLoading = 0;
      answered = false;
      const calls = sendRequest.mock.calls.length;
      // Commits after the answer reached the page: the store writes of the answer are applied together.
      sendRequest.mockImplementationOnce(async (p: { requestId: string }) => {
        // The loading state is on screen before the answer comes.
        await new Promise((r) => setTimeout(r, 5));
        answered = true;
        return { ok: true, status: 204, statusText: 'No Content', headers: { 'content-length': '0', date: String(i) }, body: answerBody, time: 1, size: 0, requestId: p.requestId };
      });
      // Outside act: React commits when it would in the window, so the commits are counted as they come.
      const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
      env.IS_REACT_ACT_ENVIRONMENT = false;
      try {
        fireEvent.click(button());
        await vi.waitFor(() => expect(store.getState().tabs.tabsById[tabId]?.loading).toBe(false));
        await new Promise((r) => setTimeout(r, 20));
      } finally {
        env.IS_REACT_ACT_ENVIRONMENT = true;
      }
      expect(sendRequest.mock.calls.length).toBe(calls + 1);
      const shown = view().querySelector('.resp-pane:not(.resp-state)');
      expect(shown?.querySelector('.resp-status')?.textContent).toBe('204 No Content');
      if (i > 0) {
        expect(tabBarCommits).toEqual([]);
        expect(stripRenders.tables).toBe(0);
        expect(stripRenders.count).toBe(0);
        expect(areaCommits.length).toBe(1);
        // Hiding the pane for the send leaves its body panel as it was.
        expect(bodyRenders.whileLoading).toBe(0);
        // The same pane (and its editor) shows the next answer.
        expect(shown).toBe(pane);
      }
      pane = shown;
    }
    unsubscribe();
    expect(dirtySeen.every((d) => d === false)).toBe(true);
    expect(button().textContent).toBe('Send');
    answerBody = '';
  });
});

