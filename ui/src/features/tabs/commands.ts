import { getStore } from '../../store/store';
import { closeAllTabs, closeTab } from '../../store/slices/tabsSlice';
import { closeModal } from '../../store/slices/modalsSlice';
import { setShell } from '../../store/shell';
import { saveTab } from './saveFlow';

// Tab commands the shell's shortcuts and menu events call.

/** Saves the active tab (not an example tab). */
export function saveActiveTab(): void {
  const id = getStore().getState().tabs.activeTabId;
  if (id) saveTab(id);
}

/** Closes a request tab, asking first when it is modified (unless the setting says not to). */
export function closeTabAsking(tabId: string): void {
  const state = getStore().getState();
  const tab = state.tabs.tabsById[tabId];
  if (!tab) return;
  if (tab.isDirty && !state.settings.alwaysDiscardUnsavedOnClose) {
    setShell({ tabToConfirm: tabId });
    return;
  }
  getStore().dispatch(closeTab(tabId));
}

/** "Close All": every request tab without asking, the special tabs and their flags; back to the tabs view. */
export function closeAll(): void {
  const store = getStore();
  store.dispatch(closeAllTabs());
  store.dispatch(closeModal('vault'));
  store.dispatch(closeModal('manage-workspace'));
  setShell({ specialTabs: [], tabBarOrder: [], activeView: 'tabs', tabToConfirm: null });
}
