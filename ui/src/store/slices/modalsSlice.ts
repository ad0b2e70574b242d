import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface ModalsState {
  isImportModalOpen: boolean;
  isEnvModalOpen: boolean;
  isSettingsModalOpen: boolean;
  isCookiesModalOpen: boolean;
  isVaultOpen: boolean;
  isGitOpen: boolean;
  isManageWorkspaceOpen: boolean;
}

export const MODAL_FLAGS = {
  import: 'isImportModalOpen',
  env: 'isEnvModalOpen',
  settings: 'isSettingsModalOpen',
  cookies: 'isCookiesModalOpen',
  vault: 'isVaultOpen',
  git: 'isGitOpen',
  'manage-workspace': 'isManageWorkspaceOpen',
} as const satisfies Record<string, keyof ModalsState>;

export type ModalName = keyof typeof MODAL_FLAGS;

export const initialModalsState: ModalsState = {
  isImportModalOpen: false,
  isEnvModalOpen: false,
  isSettingsModalOpen: false,
  isCookiesModalOpen: false,
  isVaultOpen: false,
  isGitOpen: false,
  isManageWorkspaceOpen: false,
};

const flagOf = (name: string): keyof ModalsState | undefined =>
  Object.prototype.hasOwnProperty.call(MODAL_FLAGS, name) ? MODAL_FLAGS[name as ModalName] : undefined;

const modalsSlice = createSlice({
  name: 'modals',
  initialState: initialModalsState,
  reducers: {
    openModal(state, action: PayloadAction<ModalName | string>) {
      const flag = flagOf(action.payload);
      if (flag) state[flag] = true;
    },
    closeModal(state, action: PayloadAction<ModalName | string>) {
      const flag = flagOf(action.payload);
      if (flag) state[flag] = false;
    },
  },
});

export const { openModal, closeModal } = modalsSlice.actions;
export default modalsSlice.reducer;
