import { getStore } from '../../store/store';
import { closeModal } from '../../store/slices/modalsSlice';
import { setSidebarActiveTab } from '../../store/slices/settingsSlice';
import { getShell, sectionTakesMainPanel, setShell, type ActiveView, type ShellState } from '../../store/shell';
import { collectionKey, VAULT_KEY, WORKSPACE_PAGE_KEY } from './tabBarOrder';

// The non-request tabs of the bar: the vault, the workspace page and collection pages.

/**
 * Shows a view of the main panel (with any further shell changes). A rail section that had the panel
 * (environments, the runner) gives it back, so what the user chose is what shows.
 */
export function showView(view: ActiveView, patch: (s: ShellState) => Partial<ShellState> = () => ({})): void {
  const store = getStore();
  if (sectionTakesMainPanel(store.getState().settings.sidebarActiveTab)) store.dispatch(setSidebarActiveTab('collections'));
  setShell((s) => ({ ...patch(s), activeView: view }));
}

/** Shows a special view, adding its tab at the end of the bar when it is not open yet. */
export function openSpecialTab(key: ActiveView): void {
  showView(key, (s) => ({
    specialTabs: s.specialTabs.includes(key) ? s.specialTabs : [...s.specialTabs, key],
    tabBarOrder: s.tabBarOrder.includes(key) ? s.tabBarOrder : [...s.tabBarOrder, key],
  }));
}

export function openCollectionPage(collectionId: string): void {
  openSpecialTab(collectionKey(collectionId) as ActiveView);
}

/** Removes a special tab from both lists; its page's flag goes with it; back to the tabs when it was shown. */
export function closeSpecialTab(key: string): void {
  if (key === VAULT_KEY) getStore().dispatch(closeModal('vault'));
  if (key === WORKSPACE_PAGE_KEY) getStore().dispatch(closeModal('manage-workspace'));
  const s = getShell();
  setShell({
    specialTabs: s.specialTabs.filter((k) => k !== key),
    tabBarOrder: s.tabBarOrder.filter((k) => k !== key),
    activeView: s.activeView === key ? 'tabs' : s.activeView,
  });
}

export function showTabs(): void {
  showView('tabs');
}
