export * from './resolver';
export { DYNAMIC_VARIABLES, getDynamicVariable, generateDynamicValue, type DynamicVariable } from './dynamicValues';
export * from './aids';
export * from './variablesFile';
export { randomBytes, randomInt, randomFraction, uuidV4, setRandomBytesSource } from './random';
