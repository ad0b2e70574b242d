export * from '../../request/variables/resolver';
export { DYNAMIC_VARIABLES, getDynamicVariable, generateDynamicValue, type DynamicVariable } from '../../request/variables/dynamicValues';
export * from './aids';
export * from './variablesFile';
export { randomBytes, randomInt, randomFraction, uuidV4 } from '../../request/variables/random';
export { VariableField, FIELD_WRITE_DELAY_MS, type VariableFieldProps } from './editor/VariableField';
export { useVariableScope, selectTabCollectionId } from './editor/useVariableScope';
export {
  setVariableScope,
  urlBarExtensions,
  variableFieldExtensions,
  type VariableScopeValue,
  type QuickAddRequest,
} from './editor/variableExtensions';
export { VariablesTable, type VariablesTableProps } from './editor/VariablesTable';
