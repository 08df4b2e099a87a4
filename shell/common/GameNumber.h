// The scene numbers of the game.
#pragma once

// A fixed underlying type: numbers outside the table (names "P012") are valid values too.
enum GameNumber : int {
    P000Main = 0,
    P001Wash = 1,
    P002Dress = 2,
    P003Prepare = 3,
    P004Picnic = 4,
    P005Health = 5,
    P006Toy = 6,
    P007Bath = 7,
    P008Bedroom = 8,
    P009Welcome = 9,
};
