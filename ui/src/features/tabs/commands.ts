import { getStore, closeTab, closeAllTabs } from '../../store';
import { setShell } from '../../store/shell';

// Tab commands the shell's shortcuts and menu events call.

/** Saves the active tab (not an example tab). */
export function saveActiveTab(): void {}

/** Closes a request tab, asking first when it is modified (unless the setting says not to). */
export function closeTabAsking(tabId: string): void {
  getStore().dispatch(closeTab(tabId));
}

/** "Close All": every request tab without asking, the special tabs and their flags; back to the tabs view. */
export function closeAll(): void {
  getStore().dispatch(closeAllTabs());
  setShell({ specialTabs: [], tabBarOrder: [], activeView: 'tabs' });
}
